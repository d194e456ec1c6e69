// The explorer's page: one self-contained HTML file (its script, style,
// board and pieces inside it, nothing fetched from the network) that the
// build embeds in kivo-learn. Served, it asks the server's /api/ for each
// position; exported, it carries the tree's data in the page itself.
#pragma once

#include <string>

namespace kivo {

// The page as tools/programs/explorer/explorer.html holds it, made into a source
// file by the build.
extern const char explorer_page_text[];

// The page for the server (no data inside) or, given an export's JSON, the
// page that answers from that data alone.
std::string explorer_page(const std::string& tree_json = std::string());

}  // namespace kivo
