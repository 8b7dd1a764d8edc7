// The mod folders next to the game: folders holding ".pk3" packages, each with a one-line
// description.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace q3al {

// "baseq3", a line feed and "Quake III Arena" first, then one entry per mod folder in the order
// the folder listing gives them: the folder name, a line feed, its description. Throws
// std::filesystem::filesystem_error when the game folder or a folder in it cannot be listed.
std::vector<std::string> find_pk3_subfolders(const std::string& base_path);

// The menu's one-line description from the bytes of a description.txt: its first line, what does
// not decode dropped, trimmed, without colour codes; "No description available" when that leaves
// nothing.
std::string description_from_bytes(std::string_view bytes);

// Removes the game's colour codes: a caret and the character after it (a line feed excepted).
std::string _strip_quake_colors(std::string_view text);

}  // namespace q3al
