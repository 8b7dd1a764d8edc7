#include "music/session_bus.h"

namespace q3al {

// SDL on Windows uses no D-Bus.
bool set_aside_silent_session_bus() { return false; }

}  // namespace q3al
