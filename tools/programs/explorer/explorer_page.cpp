#include "tools/programs/explorer/explorer_page.h"

namespace kivo {

std::string explorer_page(const std::string& tree_json) {
    std::string page = explorer_page_text;
    if (tree_json.empty()) return page;
    // The page's script reads its data from this one marked spot; the JSON
    // text holds no '<', so it cannot end the script element.
    static const std::string spot = "/*KIVO_TREE*/null";
    const std::size_t at = page.find(spot);
    if (at != std::string::npos) page.replace(at, spot.size(), tree_json);
    return page;
}

}  // namespace kivo
