// The map override list and the arena blacklist: any file content, and any arena answer checked
// against a blacklist read from it.
#include "fuzz_support.h"
#include "tracking/map_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace q3al;
    fuzz::silence();
    const std::string_view text = fuzz::as_text(data, size);
    const std::string path = fuzz::write_scratch("list.txt", text).string();
    (void)load_ra3_maps(path);
    const auto blacklist = load_arena0_blacklist(path);
    (void)Check_Arena_Blacklist(std::string(text.substr(0, text.find('\n'))), blacklist);
    return 0;
}
