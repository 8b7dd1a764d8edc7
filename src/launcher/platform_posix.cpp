#include <signal.h>
#include <pthread.h>
#include <unistd.h>

#include "launcher/platform.h"
#include "state/diagnostics.h"

namespace q3al {

const char* const DEFAULT_GAME_EXE = DEFAULT_LIN_GAME_EXE;
const bool SWITCHES_IGNORE_CASE = false;


void detach_unless_terminal() {
    if (::isatty(STDOUT_FILENO)) return;
    silence_diagnostics();
    ::setsid();  // fails when the launcher already leads its process group; it then stays there
}

void catch_interrupts() {
    // Blocked in every thread (they inherit the mask), so that an interrupt and the end of the
    // game stay pending until the launcher's wait for the game takes them with sigwait: the wait
    // then needs no polling. The game gets an empty mask back when it is started.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGCHLD);
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void ignore_broken_pipes() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace q3al
