// The launcher's decisions over any sequence of console lines, as the game's console (a server's
// prints and other players' chat included) can show them. The timers each step sets fall due in
// turn, the list files read are empty, and one track starts while the other cannot be played: no
// input may crash a step, grow the state without bound or leave a question without its deadline.
#include <chrono>
#include <string>
#include <vector>

#include "console/console_reader.h"
#include "core/engine_lines.h"
#include "core/step.h"
#include "fuzz_support.h"

namespace {

using namespace q3al;

constexpr const char* UNPLAYABLE = "/music/b.ogg";

struct harness {
    launcher_state state{1};
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    std::vector<timer_purpose> due;
    std::uint64_t starts = 0;

    void deliver(const event& e, int depth = 0) {
        for (const action& a : step(state, e, now)) {
            if (const auto* timer = std::get_if<actions::set_timer>(&a)) {
                if (due.size() < 1000) due.push_back(timer->purpose);
            } else if (const auto* play = std::get_if<actions::play>(&a); play && depth < 4) {
                if (play->path == UNPLAYABLE) {
                    deliver(events::track_failed{play->path, "Track not found", play->attempt}, depth + 1);
                } else {
                    deliver(events::track_started{play->path, ++starts, play->decision}, depth + 1);
                }
            } else if (const auto* send = std::get_if<actions::send>(&a);
                       send && send->serial != 0 && depth < 4) {
                // The game reads every question at once.
                deliver(events::text_read{send->serial}, depth + 1);
            } else if (const auto* read = std::get_if<actions::read_list>(&a); read && depth < 4) {
                deliver(events::list_read{read->list, name_list_file{}, read->line, read->moment}, depth + 1);
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::silence();
    harness h;
    h.state.playlist = {"/music/a.ogg", "/music/b.ogg"};
    // The lines as the game's terminal gives them to the reader, and as the shell classifies them:
    // only the engine lines the launcher follows reach the step.
    console_dialect dialect;
    console_reader reader(
        &dialect, console_echo{},
        [&h](const std::string& line) {
            if (auto e = followed_engine_line(line)) h.deliver(*e);
            // A second passes between lines: every timer set so far falls due.
            h.now += std::chrono::seconds(1);
            std::vector<timer_purpose> due;
            due.swap(h.due);
            for (const timer_purpose& purpose : due) h.deliver(events::timer_due{purpose});
        },
        process_output());
    reader.take(fuzz::as_text(data, size));
    h.deliver(events::shutdown{});
    return 0;
}
