/*
 * Passes the program's arguments to entry_point, whose result becomes the exit status.
 */
#include "shell/launch.h"
#include "shell/platform.h"

int main(int argc, char** argv) {
    q3al::open_closed_standard_streams();  // before anything is opened
    return q3al::entry_point(q3al::program_arguments(argc, argv));
}
