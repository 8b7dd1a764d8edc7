// The console followed through the game's log, on any log bytes, config contents, status replies
// info replies, the passing time and texts: the input is split at NUL bytes, and each piece's first
// byte says what it is (L log, C config, A arena status, M map status, I info, T a second passes,
// anything else a text). Every console line is one line, no longer than the bound, and so is every
// answer's value.
#include <cstdlib>

#include "engine_log/log_console.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace q3al;
    std::string_view input = fuzz::as_text(data, size);
    log_console console(read_game_setup({"+set", "fs_game", "arena"}));
    log_console_output out;
    log_console::clock::time_point now{};
    while (!input.empty()) {
        const std::size_t end = input.find('\0');
        const std::string_view piece = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (piece.empty()) continue;
        const std::string body(piece.substr(1));
        switch (piece.front()) {
            case 'L':
                console.on_log(body, out);
                break;
            case 'C':
                console.on_config(body, out);
                break;
            case 'A':
                console.on_status(status_use::arena, std::string(STATUS_REPLY_HEADER) + body, out);
                break;
            case 'M':
                console.on_status(status_use::map_name, std::string(STATUS_REPLY_HEADER) + body,
                                  out);
                break;
            case 'I':
                console.on_info(std::string(INFO_REPLY_HEADER) + body, out);
                break;
            case 'T':
                now += std::chrono::seconds(1);
                console.on_clock(now, out);
                break;
            default:
                console.on_text(body, now, out);
                break;
        }
        (void)parse_server_address(body);
    }
    for (const console_item& item : out.items) {
        if (const auto* line = std::get_if<std::string>(&item)) {
            if (line->find('\n') != std::string::npos || line->size() > MAX_LOG_LINE) std::abort();
        } else if (const auto* answer = std::get_if<engine::answer>(&std::get<engine_event>(item))) {
            if (answer->value.find('\n') != std::string::npos) std::abort();
        }
    }
    if (out.diagnostics.size() > 1) std::abort();
    return 0;
}
