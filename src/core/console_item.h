// What a console that is followed elsewhere than through a byte stream hands on, in order: a line
// of the engine's console as the engine wrote it (one line, without its line end), or an answer
// found outside the console (in the game's config file, in a server's reply), already typed, so
// that no engine line is made up for it.
#pragma once

#include <string>
#include <variant>

#include "core/engine_events.h"

namespace q3al {

using console_item = std::variant<std::string, engine_event>;

}  // namespace q3al
