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

// The lines that say where the engine keeps its files and which server it is on (the search path,
// the file system's start, the server's socket and start, the address a server resolved to) are
// classified here too, for an engine followed through its log (engine_log::news).
engine_event classify_engine_line(std::string_view line);

// An IPv4 address as the engine prints it ("1.2.3.4:27960" or "1.2.3.4").
std::optional<server_address> parse_server_address(std::string_view text);

// What a console line posts to the loop, decided where the line is read: an engine line the
// launcher follows, or nothing for every other line (almost all of a console), which never
// reaches the loop.
std::optional<events::engine_line> followed_engine_line(std::string_view line);

}  // namespace q3al
