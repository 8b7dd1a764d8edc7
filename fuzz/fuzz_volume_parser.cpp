// The game's answer to the music volume question: any line, read as a number or refused.
#include <cmath>
#include <cstdlib>

#include "core/line_handler.h"
#include "fuzz_support.h"
#include "support/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace q3al;
    try {
        const double volume = parse_music_volume(std::string(fuzz::as_text(data, size)));
        if (std::isnan(volume)) std::abort();
        (void)float_text(volume);
    } catch (const volume_error&) {
    }
    return 0;
}
