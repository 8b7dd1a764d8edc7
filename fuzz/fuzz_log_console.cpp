// An engine followed through its log, on any log bytes, config contents, status replies, info
// replies, the passing time and texts: the input is split at NUL bytes, and each piece's first
// byte says what it is (L log, C config, A arena status, M map status, I info, T a second passes,
// anything else one of the launcher's questions, of the kind the piece's length says). The log's
// lines go through the reader's classification, the config and the replies through the worker's
// reading, and everything through the step's rules of the log. Every answer's value is one line,
// the arena names' notice is said once at most, and no more server questions wait than the bound.
#include <cstdlib>

#include "core/engine_lines.h"
#include "core/log_following.h"
#include "engine_log/log_console.h"
#include "fuzz_support.h"
#include "support/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace q3al;
    std::string_view input = fuzz::as_text(data, size);
    launcher_state state{1};
    steady_time now{};
    std::vector<timer_purpose> timers;
    int notices = 0;
    unsigned asked = 0;
    const auto check = [&](const std::vector<engine::answer>& answers, action_list& out) {
        for (const engine::answer& answer : answers) {
            if (answer.value.find('\n') != std::string::npos) std::abort();
        }
        for (const action& a : out.take()) {
            if (const auto* timer = std::get_if<actions::set_timer>(&a))
                timers.push_back(timer->purpose);
            if (const auto* print = std::get_if<actions::print>(&a))
                notices += print->line == NO_ARENA_NAMES;
            if (std::holds_alternative<actions::ask_server>(a) && ++asked > MAX_SERVER_QUESTIONS)
                std::abort();
        }
    };
    const auto tell = [&](engine_event e) {
        action_list out;
        step_context step{state, now, out};
        check(follow_log(step, e), out);
    };
    const auto replied = [&](server_question question, status_use use, const std::string& reply) {
        if (asked > 0) --asked;
        tell(engine::from_log{engine_log::server_replied{question, use,
                                                         question == server_question::info
                                                             ? parse_info_reply(reply)
                                                             : parse_status_reply(reply)}});
    };
    tell(engine::from_log{engine_log::followed{read_game_setup({"+set", "fs_game", "arena"})}});
    while (!input.empty()) {
        const std::size_t end = input.find('\0');
        const std::string_view piece = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (piece.empty()) continue;
        const std::string body(piece.substr(1));
        switch (piece.front()) {
            case 'L':
                for (std::string_view line : split_lines(body)) {
                    if (auto e = followed_engine_line(trim(line))) tell(e->what);
                }
                break;
            case 'C':
                tell(engine::from_log{engine_log::config_read{music_volume_setting(body)}});
                break;
            case 'A':
                replied(server_question::status, status_use::arena,
                        std::string(STATUS_REPLY_HEADER) + body);
                break;
            case 'M':
                replied(server_question::status, status_use::map_name,
                        std::string(STATUS_REPLY_HEADER) + body);
                break;
            case 'I':
                replied(server_question::info, status_use::arena,
                        std::string(INFO_REPLY_HEADER) + body);
                break;
            case 'T': {
                now += std::chrono::seconds(1);
                for (const timer_purpose& purpose : std::exchange(timers, {})) {
                    action_list out;
                    step_context step{state, now, out};
                    check(on_log_patience(step, purpose), out);
                }
                break;
            }
            default: {
                action_list out;
                step_context step{state, now, out};
                check(put_to_log(step, static_cast<question_kind>(body.size() % 4)), out);
                break;
            }
        }
    }
    if (notices > 1) std::abort();
    return 0;
}
