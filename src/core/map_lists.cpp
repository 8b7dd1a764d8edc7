/*
 * Turns a list file's lines into a set of lower-cased names, which the blacklist check then
 * matches by prefix.
 */
#include "core/map_lists.h"

#include "support/files.h"
#include "support/text.h"

namespace q3al {

name_list_file name_list_of(list_lines list) {
    name_list_file file{{}, std::move(list.failure), std::move(list.skipped_lines)};
    for (const std::string& line : list.lines) {
        const std::string_view name = trim(line);
        // A blank line must not become an entry: every arena begins with the empty string, so all
        // would count as blacklisted.
        if (!name.empty()) file.names.insert(to_lower(name));
    }
    return file;
}

std::vector<std::string> name_list_notes(list_kind list, const name_list_file& file) {
    return list_reading_notes(list == list_kind::map_overrides ? "ra3_maps.txt" : "arena0_bl.txt",
                              file.failure, file.skipped_lines);
}

bool is_blacklisted_arena(std::string_view arena, const std::set<std::string>& blacklist) {
    const std::string name = to_lower(arena);
    for (const std::string& entry : blacklist) {
        // The entry "dm1" also matches "DM17".
        if (name.starts_with(entry)) return true;
    }
    return false;
}

}  // namespace q3al
