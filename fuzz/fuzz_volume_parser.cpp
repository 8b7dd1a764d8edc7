// The game's answer to the music volume question: any line, classified as the reader classifies
// it, and its value read as a number or refused as the step reads it.
#include <cmath>
#include <cstdlib>

#include "core/engine_lines.h"
#include "core/line_handler.h"
#include "fuzz_support.h"
#include "support/text.h"

namespace {

void read_as_the_step_does(const std::string& value) {
    using namespace q3al;
    try {
        const double volume = parse_music_volume_value(value);
        if (std::isnan(volume)) std::abort();
        (void)float_text(volume);
    } catch (const volume_error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace q3al;
    const std::string_view text = fuzz::as_text(data, size);
    const engine_event e = classify_engine_line(text);
    if (const auto* answer = std::get_if<engine::answer>(&e);
        answer && answer->kind == question_kind::volume)
        read_as_the_step_does(answer->value);
    read_as_the_step_does(std::string(text));
    return 0;
}
