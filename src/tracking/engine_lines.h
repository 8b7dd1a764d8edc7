// Which of the engine's own lines a console line is. Console lines are untrusted: the engine
// prints a player's name at the start of a line on connect ("<name>^7 connected") and in chat
// ("<name>^7: text"), so an engine line counts only when the whole line has the form the engine
// prints, never when a line merely begins with one.
#pragma once

#include <string_view>

#include "state/engine_events.h"

namespace q3al {

engine_event classify_engine_line(std::string_view line);

}  // namespace q3al
