// The text helpers every module uses on untrusted text: decoding, trimming, splitting,
// lower-casing, and the printable form every printed line takes.
#include <cstdlib>

#include "fuzz_support.h"
#include "support/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace q3al;
    const std::string_view raw = fuzz::as_text(data, size);
    const std::string text = decode_utf8_lossy(raw);
    if (!decode_utf8_strict(text)) std::abort();
    const std::string_view trimmed = trim(text);
    if (trim(trimmed) != trimmed) std::abort();
    for (const std::string& word : split_words(text)) {
        if (word.empty() || trim(word) != word) std::abort();
    }
    if (!decode_utf8_strict(to_lower(text))) std::abort();
    (void)split_lines(raw);
    std::size_t pos = 0;
    std::string again;
    while (pos < text.size()) append_utf8(again, next_code_point(text, pos));
    if (again != text) std::abort();
    // No control byte (C0, DEL, the C1 of UTF-8) is left in what is printed.
    const std::string shown = printable(raw);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        if (byte < 0x20 || byte == 0x7F) std::abort();
        if (byte == 0xC2 && i + 1 < shown.size() &&
            static_cast<unsigned char>(shown[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(shown[i + 1]) <= 0x9F)
            std::abort();
    }
    return 0;
}
