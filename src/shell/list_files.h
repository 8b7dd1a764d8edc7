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

}  // namespace q3al
