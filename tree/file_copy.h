// Copying a learn file whole, for the tools that write a new file from an
// old one (the tree merge starts from a copy of the first tree, the repair
// of wrapped scores works on a copy).
#pragma once

namespace kivo {

// Copies every byte of the file open as `from` into the file open as `to`,
// at the same offsets; false when a transfer fails.
bool copy_file_bytes(int from, int to);

}  // namespace kivo
