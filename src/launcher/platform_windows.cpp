#include <windows.h>

#include <atomic>
#include <cmath>

#include "launcher/platform.h"

namespace q3al {

const char* const DEFAULT_GAME_EXE = DEFAULT_WIN_GAME_EXE;

namespace {

std::atomic<bool> interrupt_seen{false};
HANDLE interrupt_event = nullptr;

BOOL WINAPI note_interrupt(DWORD kind) {
    if (kind != CTRL_C_EVENT && kind != CTRL_BREAK_EVENT) return FALSE;
    interrupt_seen = true;
    if (interrupt_event != nullptr) ::SetEvent(interrupt_event);
    return TRUE;
}

}  // namespace

// A windowed program has no terminal of its own to detach from.
void detach_unless_terminal() {}

void catch_interrupts() {
    interrupt_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(note_interrupt, TRUE);
}

bool interrupted() { return interrupt_seen; }

void pause_unless_interrupted(double seconds) {
    if (interrupted()) return;
    const auto milliseconds = static_cast<DWORD>(std::lround(seconds * 1000));
    if (interrupt_event != nullptr) {
        ::WaitForSingleObject(interrupt_event, milliseconds);
    } else {
        ::Sleep(milliseconds);
    }
}

// Windows has no SIGPIPE: a write to a closed pipe fails with an error.
void ignore_broken_pipes() {}

}  // namespace q3al
