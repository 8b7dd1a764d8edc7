/*
 * Puts the shared launcher state back to its start around each test and sends diagnostics to a
 * scratch file. Reading or replacing that file happens under the diagnostics mutex.
 */
#include "support/test_state.h"

#include <cstdlib>
#include <vector>

#include "support/environment.h"
#include "support/wait.h"

namespace q3al::test {

fresh_state::fresh_state() : capture_(scratch_file()) {
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) set_env("SDL_AUDIODRIVER", "dummy");
    // Tasks left from before must end first, or they would change the state after its reset.
    the_state().tasks.wait_until_idle();
    the_state().reset();
    the_state().pty_proc = game;
    the_state().diagnostics = capture_;
}

fresh_state::~fresh_state() {
    launcher_state& state = the_state();
    state.request_stop();
    state.tasks.wait_until_idle();
    state.reset();
    // Must precede the fclose, so that diagnostics never points to a closed file.
    state.diagnostics = stdout;
    std::fclose(capture_);
}

std::string fresh_state::output() {
    std::lock_guard hold(the_state().diagnostics_mutex);
    std::fflush(capture_);
    const long size = std::ftell(capture_);
    std::vector<char> text(static_cast<std::size_t>(size));
    std::rewind(capture_);
    const std::size_t read = std::fread(text.data(), 1, text.size(), capture_);
    // Back to the end: the next line is appended there, and the next ftell again gives the full
    // size.
    std::fseek(capture_, 0, SEEK_END);
    return std::string(text.data(), read);
}

void fresh_state::clear_output() {
    std::lock_guard hold(the_state().diagnostics_mutex);
    std::fclose(capture_);
    capture_ = scratch_file();
    the_state().diagnostics = capture_;
}

bool fresh_state::wait_for_output(const std::string& text, double seconds) {
    return wait_until([&] { return output().find(text) != std::string::npos; }, seconds);
}

}  // namespace q3al::test
