// The map override list and the arena blacklist: one name per line, lower-cased, read afresh at
// every use so that edits count at the next map.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "state/files.h"
#include "state/steps.h"

namespace q3al {

// The names of a list file. A missing file is an empty list; a line that is not UTF-8 is left out
// on its own; a file that cannot be read gives no names, and why.
name_list_file read_name_list(const std::string& path);
// The same from the lines of a list file already read.
name_list_file name_list_of(list_lines list);

// What the reading of a list tells the user: nothing for a missing list (most players have none),
// the system's reason for one that cannot be read, and each line left out.
std::vector<std::string> name_list_notes(list_kind list, const name_list_file& file);

// Maps that count as arena maps although the game reports no arena for them; what kept the file
// from being read is for name_list_notes to say.
std::set<std::string> load_ra3_maps(const std::string& path);

// Beginnings of arena names on which the music stays off; printed nothing.
std::set<std::string> load_arena0_blacklist(const std::string& path);

// Whether the game's answer line for "arena0" names an arena of the blacklist.
bool Check_Arena_Blacklist(const std::string& arenaline, const std::set<std::string>& blacklist);

// Whether the arena `arena` (the value of "arena0") begins with an entry of the blacklist, letter
// case aside.
bool is_blacklisted_arena(std::string_view arena, const std::set<std::string>& blacklist);

}  // namespace q3al
