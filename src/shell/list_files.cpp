#include "shell/list_files.h"

#include "core/map_lists.h"
#include "support/files.h"

namespace q3al {

name_list_file read_name_list(const std::string& path) {
    return name_list_of(read_list_lines(path));
}

std::set<std::string> load_ra3_maps(const std::string& path) { return read_name_list(path).names; }

std::set<std::string> load_arena0_blacklist(const std::string& path) {
    return read_name_list(path).names;
}

}  // namespace q3al
