// The playlist file: any content, and the titles and announcements made from its entries.
#include "fuzz_support.h"
#include "player/player.h"
#include "player/playlist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace q3al;
    fuzz::silence();
    const std::string_view text = fuzz::as_text(data, size);
    const auto path = fuzz::write_scratch("music/playlist.txt", text);
    for (const std::string& entry : read_playlist_file(path.string()).entries) {
        (void)announcement_command(console_safe_title(track_stem(entry)));
    }
    (void)playlist_entry_path(path.parent_path().string(), text);
    return 0;
}
