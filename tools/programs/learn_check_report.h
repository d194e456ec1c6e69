// The report of kivo-learn check: what the walk of a learn file found.
#pragma once

namespace kivo {

// Checks the learn file by name (check_learn_file) and prints
// "FILE: records R, nodes N, depth D, games G", then "clean", the fault
// with the line of moves leading to it, or, for a sound tree, the records
// whose mate scores an older Kivo wrapped to the wrong sign with the
// command that repairs them; a file that cannot be opened gets the
// system's message on the standard error. Returns the exit status: 0
// clean, 1 a fault, 2 the file cannot be opened, 3 wrapped scores.
int report_learn_check(const char* path);

}  // namespace kivo
