#include "shell/launch.h"
#include "shell/platform.h"

int main(int argc, char** argv) { return q3al::entry_point(q3al::program_arguments(argc, argv)); }
