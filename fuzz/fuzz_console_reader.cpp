// The console reader: bytes in reads of any size, framed into lines, decoded, stripped, the prompt
// removed, each line handed on. The first byte chooses the read size, so lines and multi-byte
// characters are split across reads in every way.
#include <cstdlib>

#include "console/console_reader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace q3al;
    fuzz::silence();
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view bytes = fuzz::as_text(data + 1, size - 1);
    std::size_t lines = 0;
    console_dialect dialect;
    console_reader reader(
        &dialect, console_echo{},
        [&](const std::string& line) {
            if (line.find('\n') != std::string::npos) std::abort();
            ++lines;
        },
        process_output());
    for (std::size_t at = 0; at < bytes.size(); at += piece) reader.take(bytes.substr(at, piece));
    (void)dialect.command_text(bytes);
    return 0;
}
