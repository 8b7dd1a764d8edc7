// Console text: escape removal, decoding, trimming and the quoted echo, on any bytes. The fast path
// for plain ASCII must give what decoding first and then removing the escapes gives.
#include <cstdlib>

#include "console/console_text.h"
#include "fuzz_support.h"
#include "support/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace q3al;
    const std::string_view raw = fuzz::as_text(data, size);
    const std::string line = console_line_from_raw(raw);
    const std::string slow(trim(strip_ansi(decode_utf8_lossy(raw), erase_mode::apply)));
    if (line != slow) std::abort();
    if (!decode_utf8_strict(line)) std::abort();
    if (!decode_utf8_strict(strip_ansi(decode_utf8_lossy(raw)))) std::abort();
    (void)quoted_raw_form(raw);
    if (const std::optional<std::string> shown = terminal_line_from_raw(raw)) {
        // Only a prompt in front may go: what is left is the end of the line.
        if (!line.ends_with(*shown)) std::abort();
    }
    return 0;
}
