/*
 * Reads name lists into sets of trimmed, lower-cased names and matches the game's arena answer
 * against one of them. Both loaders turn a failed read into an empty set, but only the map list
 * prints a line about it.
 */
#include "tracking/map_lists.h"

#include "state/diagnostics.h"
#include "state/files.h"
#include "state/text.h"

namespace q3al {

std::optional<std::set<std::string>> read_name_list(const std::string& path) {
    const auto bytes = read_file_bytes(path);
    if (!bytes) return std::nullopt;
    const auto text = decode_utf8_strict(*bytes);
    if (!text) return std::nullopt;
    std::set<std::string> names;
    for (std::string_view line : split_lines(*text)) {
        const std::string_view name = trim(line);
        // A blank line must not become an entry: every arena name starts with the empty string, so
        // the whole blacklist check would match.
        if (!name.empty()) names.insert(to_lower(name));
    }
    return names;
}

std::set<std::string> load_ra3_maps(const std::string& path) {
    auto names = read_name_list(path);
    if (!names) {
        print_line("[DEBUG] Failed to open ra3_maps.txt");
        return {};
    }
    return *names;
}

std::set<std::string> load_arena0_blacklist(const std::string& path) {
    return read_name_list(path).value_or(std::set<std::string>{});
}

bool Check_Arena_Blacklist(const std::string& arenaline, const std::set<std::string>& blacklist) {
    const std::string line = to_lower(arenaline);
    static constexpr std::string_view prefix = "\"arena0\" is:\"";
    if (!line.starts_with(prefix)) return false;
    // The rest still holds the closing quote and what follows, which a prefix match ignores: entry
    // "foo" matches Foo^7" as well as Foobar.
    return is_blacklisted_arena(std::string_view(arenaline).substr(prefix.size()), blacklist);
}

bool is_blacklisted_arena(std::string_view arena, const std::set<std::string>& blacklist) {
    const std::string name = to_lower(arena);
    for (const std::string& entry : blacklist) {
        if (name.starts_with(entry)) return true;
    }
    return false;
}

}  // namespace q3al
