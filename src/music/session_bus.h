// The desktop's session bus, as the audio library meets it: SDL connects to it when its audio
// starts, and waits for its answer without a limit. A bus that does not answer (a stopped
// dbus-daemon) would hold the launcher's start for good, and the game's own start after it.
#pragma once

#include <chrono>

namespace q3al {

// How long the session bus is given to answer a first greeting.
inline constexpr std::chrono::milliseconds SESSION_BUS_PATIENCE{1000};

// Greets the session bus, if there is one, and waits at most SESSION_BUS_PATIENCE for its answer.
// A bus that does not answer is set aside for the launcher and the game it starts (they go on as
// without a bus): true then.
bool set_aside_silent_session_bus();

}  // namespace q3al
