// Console text: escape removal, decoding, trimming and the quoted echo, on any bytes. The fast path
// for plain ASCII must give what decoding first gives.
#include <cstdlib>

#include "console/console_text.h"
#include "fuzz_support.h"
#include "support/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace q3al;
    const std::string_view raw = fuzz::as_text(data, size);
    // In a buffer kept from line to line, as the reader keeps it: whatever an earlier line left.
    static std::string scratch;
    const std::string line(console_text_from_raw(raw, scratch));
    // With a byte in front that decoding drops, the line goes the long way, decoded first.
    std::string long_way;
    if (line != console_text_from_raw("\xff" + std::string(raw), long_way)) std::abort();
    if (!decode_utf8_strict(line)) std::abort();
    (void)quoted_raw_form(raw);
    for (const bool tty_known : {false, true}) {
        bool tty_console = tty_known;
        if (const auto shown = terminal_text_from_raw(raw, scratch, tty_console)) {
            // Only a prompt in front may go: what is left is the end of the line.
            if (!line.ends_with(*shown)) std::abort();
        }
    }
    return 0;
}
