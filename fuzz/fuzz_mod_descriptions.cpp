// A mod folder's description.txt: any content, read into the menu's one-line entry.
#include <cstdlib>

#include "fuzz_support.h"
#include "modselect/mod_discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace q3al;
    const std::string_view text = fuzz::as_text(data, size);
    fuzz::write_scratch("game/mod/zz.pk3", "");
    fuzz::write_scratch("game/mod/description.txt", text);
    for (const std::string& entry : find_pk3_subfolders((fuzz::scratch_folder() / "game").string())) {
        // The folder name, one line feed, a description of one line.
        if (entry.find('\n') == std::string::npos || entry.find('\n') != entry.rfind('\n')) std::abort();
    }
    (void)_strip_quake_colors(text);
    return 0;
}
