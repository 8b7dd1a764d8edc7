// The console line handler: any sequence of lines, as the game's console (a server's prints and
// other players' chat included) can show them, with every command kept by a recording game. The
// delayed replies run on the timer as the lines go on.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "channel/console_text.h"
#include "fuzz_support.h"
#include "state/launcher_state.h"
#include "tracking/line_handler.h"

namespace {

// Keeps only a count: the commands are bounded by the channel's queue, not here.
class counting_game : public q3al::game_process {
public:
    void write_command(std::string_view) override { ++count_; }

private:
    std::atomic<std::size_t> count_{0};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace q3al;
    fuzz::silence();
    static const auto game = std::make_shared<counting_game>();
    {
        state_lock hold(the_state().mutex);
        the_state().pty_proc = game;
    }
    line_framer framer;
    framer.feed(fuzz::as_text(data, size), [](std::string_view raw) {
        const std::string line = console_line_from_raw(raw);
        state_lock hold(the_state().mutex);
        try {
            handle_game_line(line, the_state().pty_proc);
        } catch (const volume_error&) {
        }
    });
    return 0;
}
