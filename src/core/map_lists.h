// The map override list and the arena blacklist: one name per line, lower-cased, read afresh at
// every use so that edits count at the next map.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/steps.h"
#include "support/files.h"

namespace q3al {

// The names of the lines of a list file already read (see read_name_list).
name_list_file name_list_of(list_lines list);

// What the reading of a list tells the user: nothing for a missing list (most players have none),
// the system's reason for one that cannot be read, and each line left out.
std::vector<std::string> name_list_notes(list_kind list, const name_list_file& file);

// Whether the arena `arena` (the value of "arena0") begins with an entry of the blacklist, letter
// case aside.
bool is_blacklisted_arena(std::string_view arena, const std::set<std::string>& blacklist);

}  // namespace q3al
