// What a console that is followed elsewhere than through a byte stream (the engine's log, on
// Windows) hands on, in order: a line of the engine's console as the engine wrote it (one line,
// without its line end), or the device's own news (engine_log::found), already typed.
#pragma once

#include <string>
#include <variant>

#include "core/engine_events.h"

namespace q3al {

using console_item = std::variant<std::string, engine_event>;

}  // namespace q3al
