// The texts the launcher types into the game's console, composed as the engine reads a console
// line: its command buffer splits a line into commands at ";" outside double quotes, and its parser
// takes a text between double quotes as one argument, in which ";", "//" and "/*" are plain
// characters. The parser knows no escape, so a double quote cannot stand inside one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace q3al {

// The engine's console edit line holds this many characters; what is typed beyond them is dropped
// until the line end.
inline constexpr std::size_t EDIT_LINE = 255;
// The longest command the launcher types alone: the edit line less the backslash in front that
// the ioquake3 console takes a typed command by.
inline constexpr std::size_t LONGEST_COMMAND = EDIT_LINE - 1;

// Appends `command` to the console line `line` (empty: none yet), behind its other commands.
void append_command(std::string& line, std::string_view command);

// The commands as one console line.
std::string join_commands(const std::vector<std::string>& commands);

// The commands of a line, as the engine's command buffer splits it: at ";" outside double quotes
// and at line breaks. Each is trimmed; empty ones are left out.
std::vector<std::string_view> split_commands(std::string_view line);

// "echo" with `text` as its one argument, between double quotes, so that the game prints the text
// as it stands whatever it holds; a double quote in it becomes a single quote. The console takes
// printable ASCII only (it flushes its input at any other byte), so every other character becomes
// its nearest ASCII ("Café" is shown as "Cafe"), control characters are left out, and a text
// too long for the edit line is shortened, with "...", inside its quotes.
std::string echo_command(std::string_view text);

// Whether a line the player typed at the launcher's terminal is the command "showvars", written
// with the backslash or slash that makes the game take a typed line for a command.
bool asks_for_state_echo(std::string_view typed);

}  // namespace q3al
