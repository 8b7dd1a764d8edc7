// A mod folder's description.txt: any content, made into the menu's one-line entry.
#include <cstdlib>

#include "fuzz_support.h"
#include "menu/mod_discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace q3al;
    const std::string_view text = fuzz::as_text(data, size);
    // One line, never empty.
    const std::string description = description_from_bytes(text);
    if (description.empty() || description.find_first_of("\r\n") != std::string::npos) std::abort();
    (void)_strip_quake_colors(text);
    return 0;
}
