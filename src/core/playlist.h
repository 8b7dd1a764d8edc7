// The playlist file: one music file per line, relative to the playlist's own folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/steps.h"
#include "support/files.h"

namespace q3al {

// The entries of the lines of a playlist already read, whose entries are relative to
// `base_folder`.
playlist_file playlist_of(list_lines list, const std::string& base_folder);

// Takes a playlist just read as the new `playlist`: shuffled in "shuffle" mode, and following the
// track last started into it (which starts the first entry where that track is gone and music
// plays). A file that could not be read, and the lines left out, are reported; every file that
// failed to play is tried again.
void load_playlist(step_context& step, const playlist_file& file);

// A track's file name up to its last dot, unless that dot is its first or last character.
std::string track_stem(std::string_view path);

// `entry` as a path in native form: absolute entries as they are, others inside `base_folder`;
// repeated separators, "." components and a trailing separator removed, ".." kept.
std::string playlist_entry_path(const std::string& base_folder, std::string_view entry);

}  // namespace q3al
