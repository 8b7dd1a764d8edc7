// Reading the playlist file, off the loop: by the watcher when it changes, by the shell when it is
// read again.
#pragma once

#include <string>

#include "core/steps.h"

namespace q3al {

// Reads the playlist at `path`: its entries in file order, as paths in native form. A line that is
// not UTF-8 is left out on its own; a file that is missing or cannot be read gives no entries.
playlist_file read_playlist_file(const std::string& path);

}  // namespace q3al
