#include "menu/mod_discovery.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "support/files.h"
#include "support/text.h"

namespace q3al {

namespace fs = std::filesystem;

namespace {

constexpr const char* NO_DESCRIPTION = "No description available";

// A regular file (a link to one counts) named "<something>.pk3" in any letter case, directly in
// the folder.
bool holds_packages(const fs::path& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = to_lower(utf8_text(entry.path().filename()));
        std::error_code error;  // a link that leads nowhere is simply not a file
        if (name.size() > 4 && name.ends_with(".pk3") && entry.is_regular_file(error)) return true;
    }
    return false;
}

// The bytes of the description file's first line.
std::optional<std::string> first_line_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    char c;
    while (in.get(c) && c != '\n' && c != '\r') bytes += c;
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::string description_of(const fs::path& folder) {
    const fs::path file = folder / "description.txt";
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return NO_DESCRIPTION;
    const auto line = first_line_bytes(file);
    if (!line) return NO_DESCRIPTION;
    return description_from_bytes(*line);
}

}  // namespace

std::string description_from_bytes(std::string_view bytes) {
    const std::string line = decode_utf8_lossy(bytes.substr(0, bytes.find_first_of("\r\n")));
    // Not trimmed again after the colour codes go: spaces next to them stay.
    std::string description = _strip_quake_colors(trim(line));
    return description.empty() ? NO_DESCRIPTION : description;
}

std::string _strip_quake_colors(std::string_view text) { return without_colour_codes(text, colour_codes::any_character); }

std::vector<std::string> find_pk3_subfolders(const std::string& base_path) {
    std::vector<std::string> entries{"baseq3\nQuake III Arena"};
    std::error_code error;
    if (!fs::is_directory(utf8_path(base_path), error)) return entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(utf8_path(base_path))) {
        // A link that leads nowhere (or in a circle) is simply not a folder; a folder that cannot
        // be listed is an error for the caller.
        if (!entry.is_directory(error)) continue;
        const std::string name = utf8_text(entry.path().filename());
        const std::string lower = to_lower(name);
        if (lower == "baseq3" || !holds_packages(entry.path())) continue;
        if (lower == "missionpack") {
            entries.push_back(name + "\nQuake III Team Arena");
        } else {
            entries.push_back(name + "\n" + description_of(entry.path()));
        }
    }
    return entries;
}

}  // namespace q3al
