// The map override list and the arena blacklist: any file content, decoded as it would be read
// (UTF-8, UTF-16 with its mark, or no text), and any arena answer checked against a blacklist made
// from it.
#include "core/engine_lines.h"
#include "core/map_lists.h"
#include "fuzz_support.h"
#include "support/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace q3al;
    const std::string_view text = fuzz::as_text(data, size);
    const name_list_file list = name_list_of(list_lines_of(text));
    (void)name_list_notes(list_kind::arena_blacklist, list);
    // The first line as the reader classifies it: an arena answer's name is what the step checks.
    const engine_event e = classify_engine_line(text.substr(0, text.find('\n')));
    if (const auto* answer = std::get_if<engine::answer>(&e))
        (void)is_blacklisted_arena(answer->value, list.names);
    return 0;
}
