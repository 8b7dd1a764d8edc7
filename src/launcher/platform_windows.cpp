#include <windows.h>

#include <atomic>

#include "launcher/platform.h"

namespace q3al {

const char* const DEFAULT_GAME_EXE = DEFAULT_WIN_GAME_EXE;
const bool SWITCHES_IGNORE_CASE = true;

namespace {

std::atomic<bool> interrupt_seen{false};

BOOL WINAPI note_interrupt(DWORD kind) {
    if (kind != CTRL_C_EVENT && kind != CTRL_BREAK_EVENT) return FALSE;
    interrupt_seen = true;
    return TRUE;
}

}  // namespace

// A windowed program has no terminal of its own to detach from.
void detach_unless_terminal() {}

void catch_interrupts() { ::SetConsoleCtrlHandler(note_interrupt, TRUE); }

bool interrupted() { return interrupt_seen; }

// Windows has no SIGPIPE: a write to a closed pipe fails with an error.
void ignore_broken_pipes() {}

}  // namespace q3al
