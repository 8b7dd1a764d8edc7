/*
 * Pairs a playlist's lines with the folder that holds it; when that folder cannot be worked out,
 * the result carries the failure and no line is read.
 */
#include "music/playlist_file.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "core/playlist.h"
#include "support/files.h"

namespace q3al {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> base_folder_of(const std::string& path, playlist_file& file) {
    std::error_code error;
    // Links are followed: a list at /a/l.txt linking to /b/l.txt gives /b.
    const fs::path resolved = fs::weakly_canonical(fs::absolute(utf8_path(path), error), error);
    if (error) {
        file.failure = file_failure{false, error.message()};
        return std::nullopt;
    }
    return resolved.parent_path();
}

}  // namespace

playlist_file read_playlist_file(const std::string& path) {
    playlist_file file;
    const auto base_folder = base_folder_of(path, file);
    if (!base_folder) return file;
    return playlist_of(read_list_lines(path), utf8_text(*base_folder));
}

}  // namespace q3al
