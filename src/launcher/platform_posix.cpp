#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cmath>

#include "launcher/platform.h"
#include "state/diagnostics.h"

namespace q3al {

const char* const DEFAULT_GAME_EXE = DEFAULT_LIN_GAME_EXE;

namespace {
volatile sig_atomic_t interrupt_seen = 0;

void note_interrupt(int) { interrupt_seen = 1; }
}  // namespace

void detach_unless_terminal() {
    if (::isatty(STDOUT_FILENO)) return;
    silence_diagnostics();
    ::setsid();  // fails when the launcher already leads its process group; it then stays there
}

void catch_interrupts() {
    struct sigaction action {};
    action.sa_handler = note_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the sleep in the waiting loop must end at once
    ::sigaction(SIGINT, &action, nullptr);
}

bool interrupted() { return interrupt_seen != 0; }

void pause_unless_interrupted(double seconds) {
    if (interrupted()) return;
    struct timespec delay {};
    delay.tv_sec = static_cast<time_t>(seconds);
    delay.tv_nsec = static_cast<long>(std::fmod(seconds, 1.0) * 1e9);
    ::nanosleep(&delay, nullptr);  // an interrupt ends it early with EINTR
}

void ignore_broken_pipes() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace q3al
