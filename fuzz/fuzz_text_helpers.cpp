// The text helpers every module uses on untrusted text: decoding, trimming, splitting, lower-casing.
#include <cstdlib>

#include "fuzz_support.h"
#include "state/text.h"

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
    return 0;
}
