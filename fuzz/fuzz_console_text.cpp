// Console text: escape removal, decoding, trimming and the quoted echo, on any bytes. The fast path
// for plain ASCII must give what decoding first and then removing the escapes gives.
#include <cstdlib>

#include "channel/console_text.h"
#include "fuzz_support.h"
#include "state/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace q3al;
    const std::string_view raw = fuzz::as_text(data, size);
    for (const erase_mode erases : {erase_mode::remove, erase_mode::apply}) {
        const std::string line = console_line_from_raw(raw, erases);
        const std::string slow(trim(strip_ansi(decode_utf8_lossy(raw), erases)));
        if (line != slow) std::abort();
        if (!decode_utf8_strict(line)) std::abort();
        (void)quoted_form(line);
        std::string_view rest = line;
        (void)remove_console_prompt(rest, erases == erase_mode::apply);
    }
    return 0;
}
