#include "core/playlist.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "core/player.h"
#include "support/files.h"
#include "support/text.h"

namespace q3al {

namespace fs = std::filesystem;

namespace {

// Without "..": those stay, because a link on the way may make "a/.." something else than ".".
std::string normal_form(const fs::path& path) {
    // The parts are joined as text and appended once: a path re-reads all its parts at each append.
    fs::path::string_type rest;
    for (const fs::path& part : path.relative_path()) {
        if (part.empty() || part == ".") continue;
        if (!rest.empty()) rest += fs::path::preferred_separator;
        rest += part.native();
    }
    fs::path out = path.root_path();
    if (!rest.empty()) out /= rest;
    return utf8_text(out.make_preferred());
}

// The same where "/" is the only separator and a path has no root name, as text: a path object
// for each entry costs a dozen allocations, and a playlist may hold thousands of entries.
std::string normal_form_of_text(std::string_view path) {
    std::string out = path.starts_with('/') ? "/" : "";
    const std::size_t root = out.size();
    std::size_t pos = 0;
    while (pos < path.size()) {
        const std::size_t end = std::min(path.find('/', pos), path.size());
        const std::string_view part = path.substr(pos, end - pos);
        if (!part.empty() && part != ".") {
            if (out.size() > root) out += '/';
            out += part;
        }
        pos = end + 1;
    }
    return out;
}

// The folder holding the file that `path` finally designates, links followed; nothing, and the
// reason in `file`, when the path cannot be followed (a loop of symbolic links, say).
std::optional<std::size_t> position_of_stem(const std::vector<std::string>& list, const std::string& stem) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (track_stem(list[i]) == stem) return i;
    }
    return std::nullopt;
}

}  // namespace

std::string track_stem(std::string_view path) {
    const std::size_t slash = path.find_last_of(fs::path::preferred_separator == '\\' ? "/\\" : "/");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::string(name);
    return std::string(name.substr(0, dot));
}

std::string playlist_entry_path(const std::string& base_folder, std::string_view entry) {
    if constexpr (fs::path::preferred_separator == '/') {
        if (entry.starts_with('/')) return normal_form_of_text(entry);
        std::string joined = base_folder;
        joined += '/';
        joined += entry;
        return normal_form_of_text(joined);
    }
    const fs::path entry_path = utf8_path(entry);
    return normal_form(entry_path.is_absolute() ? entry_path : utf8_path(base_folder) / entry_path);
}

playlist_file playlist_of(list_lines list, const std::string& base_folder) {
    playlist_file file;
    file.failure = std::move(list.failure);
    file.skipped_lines = std::move(list.skipped_lines);
    for (const std::string& line : list.lines) {
        const std::string_view entry = trim(line);
        if (entry.empty() || entry.front() == '#') continue;
        file.entries.push_back(playlist_entry_path(base_folder, entry));
    }
    return file;
}

void load_playlist(step_context& step, const playlist_file& file) {
    launcher_state& state = step.state;
    // A new list ends the attempt under way (the play it asked for still counts, and its failure
    // ends the start), and every file gets its chance again: the user may have put it in place
    // meanwhile.
    if (auto* start = std::get_if<phase::starting>(&state.music)) start->attempt.reset();
    state.unplayable.clear();
    state.list_since = state.next_serial();
    if (file.failure && file.failure->missing)
        step.out.print("[DEBUG] Failed to open playlist.txt");
    for (std::string& note : list_reading_notes("playlist.txt", file.failure, file.skipped_lines)) {
        step.out.print(std::move(note));
    }
    std::vector<std::string> list = file.entries;
    if (file.failure) {
        // The track last started is not looked for in a list that could not be read.
        state.playlist = std::move(list);
        if (state.playlist_index >= state.playlist.size()) state.playlist_index = 0;
        return;
    }
    if (state.current_mode == play_mode::shuffle)
        std::shuffle(list.begin(), list.end(), state.random);
    state.playlist = std::move(list);
    if (state.current_song) {
        if (const auto position = position_of_stem(state.playlist, *state.current_song)) {
            state.playlist_index = *position;
            return;
        }
        state.playlist_index = 0;
        // The first entry takes the place of the vanished track only where music plays: an edit
        // must not start it under another mod, on a silent map or while paused.
        if (state.is_playing()) play_current(step);
    }
    if (state.playlist_index >= state.playlist.size()) state.playlist_index = 0;
}

}  // namespace q3al
