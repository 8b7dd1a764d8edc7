// The playlist file: any content, decoded as it would be read, and the titles and announcements
// made from its entries.
#include "core/player.h"
#include "core/playlist.h"
#include "fuzz_support.h"
#include "support/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace q3al;
    const std::string_view text = fuzz::as_text(data, size);
    const std::string base_folder = "/games/q3/arena/music";
    for (const std::string& entry : playlist_of(list_lines_of(text), base_folder).entries) {
        (void)announcement_command(track_stem(entry));
    }
    return 0;
}
