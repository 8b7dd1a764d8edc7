// Reading the map override list and the arena blacklist, off the loop, afresh at every use so that
// edits count at the next map.
#pragma once

#include <set>
#include <string>

#include "core/steps.h"

namespace q3al {

// The names of a list file. A missing file is an empty list; a line that is not UTF-8 is left out
// on its own; a file that cannot be read gives no names, and why.
name_list_file read_name_list(const std::string& path);

// Maps that count as arena maps although the game reports no arena for them; what kept the file
// from being read is for name_list_notes to say.
std::set<std::string> load_ra3_maps(const std::string& path);

// Beginnings of arena names on which the music stays off; printed nothing.
std::set<std::string> load_arena0_blacklist(const std::string& path);

}  // namespace q3al
