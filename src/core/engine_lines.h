// Which of the engine's own lines a console line is. Console lines are untrusted: the engine
// prints a player's name at the start of a line on connect ("<name>^7 connected") and in chat
// ("<name>^7: text"), so an engine line counts only when the whole line has the form the engine
// prints, never when a line merely begins with one.
#pragma once

#include <optional>
#include <string_view>

#include "core/engine_events.h"
#include "core/steps.h"

namespace q3al {

engine_event classify_engine_line(std::string_view line);

// What a console line posts to the loop, decided where the line is read: an engine line the
// launcher follows, or nothing for every other line (almost all of a console), which never
// reaches the loop.
std::optional<events::engine_line> followed_engine_line(std::string_view line);

}  // namespace q3al
