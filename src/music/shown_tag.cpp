#include <string_view>

#include "music/music_output.h"
#include "support/text.h"

namespace q3al {

namespace {

// What the session bus carries as text, and a desktop shows on one line: no control characters,
// no line breaks, and none of the code points that are no characters at all (the bus refuses
// them).
bool showable(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    if (c >= 0xFDD0 && c <= 0xFDEF) return false;
    return (c & 0xFFFE) != 0xFFFE;
}

}  // namespace

std::optional<std::string> shown_tag(const char* tag) {
    if (tag == nullptr) return std::nullopt;
    std::string_view bytes(tag);
    // A sequence cut at the limit is dropped with the rest.
    const std::string text = decode_utf8_lossy(bytes.substr(0, TAG_LIMIT));
    std::string shown;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        if (showable(next_code_point(text, pos))) shown.append(text, start, pos - start);
    }
    const std::string_view trimmed = trim(shown);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace q3al
