// The map override list and the arena blacklist: one name per line, lower-cased, read afresh at
// every use so that edits count at the next map.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace q3al {

// The names of a list file, or nothing when it is missing, unreadable or not UTF-8.
std::optional<std::set<std::string>> read_name_list(const std::string& path);

// Maps that count as arena maps although the game reports no arena for them. An empty set, and
// "[DEBUG] Failed to open ra3_maps.txt", when the file cannot be read whole.
std::set<std::string> load_ra3_maps(const std::string& path);

// Beginnings of arena names on which the music stays off; an empty set on any failure.
std::set<std::string> load_arena0_blacklist(const std::string& path);

// Whether the game's answer line for "arena0" names an arena of the blacklist.
bool Check_Arena_Blacklist(const std::string& arenaline, const std::set<std::string>& blacklist);

// Whether the arena `arena` (the value of "arena0") begins with an entry of the blacklist, letter
// case aside.
bool is_blacklisted_arena(std::string_view arena, const std::set<std::string>& blacklist);

}  // namespace q3al
