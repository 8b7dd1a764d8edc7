// The playlist file: one music file per line, relative to the playlist's own folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace q3al {

// Reads the playlist at `path` (shuffled in "shuffle" mode) and follows the track last started
// into it. Call with the state lock held; the caller stores the result with replace_playlist.
std::vector<std::string> load_playlist(const std::string& path);

// Stores a loaded list, keeping playlist_index on one of its entries.
void replace_playlist(std::vector<std::string> playlist);

// A track's file name up to its last dot, unless that dot is its first or last character.
std::string track_stem(std::string_view path);

// `entry` as a path in native form: absolute entries as they are, others inside `base_folder`;
// repeated separators, "." components and a trailing separator removed, ".." kept.
std::string playlist_entry_path(const std::string& base_folder, std::string_view entry);

}  // namespace q3al
