/*
 * Hands entry_point a copy of argv, program path included, and exits with its result.
 */
#include <string>
#include <vector>

#include "launcher/launch.h"

int main(int argc, char** argv) {
    return q3al::entry_point(std::vector<std::string>(argv, argv + argc));
}
