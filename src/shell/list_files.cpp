/*
 * Chains two steps: read_list_lines reads the file, name_list_of makes the result.
 */
#include "shell/list_files.h"

#include "core/map_lists.h"
#include "support/files.h"

namespace q3al {

name_list_file read_name_list(const std::string& path) {
    return name_list_of(read_list_lines(path));
}

}  // namespace q3al
