/*
 * Recognises the switches that ask only for information, and builds the texts that answer them.
 * Nothing here prints or ends the process: the caller gets flags or a string and acts on them. The
 * functions share no state and can be called in any order.
 */
#include "launcher/command_line.h"

#include <filesystem>

#include "launcher/console_text.h"

namespace q3al {

// Starts at 1 because argv[0] is the executable. The whole line is scanned, so a switch counts
// even after game arguments, and both flags can come back set; the caller decides which goes
// first.
launcher_switches read_launcher_switches(const std::vector<std::string>& argv, bool ignore_case) {
    launcher_switches own;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string flag = switch_form(argv[i], ignore_case);
        // Or-ing keeps an earlier hit, which the next argument would otherwise reset to false.
        own.help = own.help || flag == "--help";
        own.version = own.version || flag == "--version";
    }
    return own;
}

// The first sentence shows game_exe as given, the later one only its last path component:
// "./bin/game" appears there as "game".
std::string usage_text(const std::string& game_exe, const std::string& start_log) {
    const std::string game_file = std::filesystem::path(game_exe).filename().string();
    return "Usage: q3a-launcher [--debug | --rawdebug] [GAME ARGUMENT]...\n"
           "Starts the Quake III Arena engine " +
           game_exe +
           " and, while the Rocket Arena 3 mod is played,\n"
           "plays your own music in the background. Run it from the game folder, the one that "
           "holds\n" +
           game_file +
           ". Unless an argument is exactly fs_game, a window first offers the mods it finds "
           "there.\n"
           "\n"
           "The launcher's own switches:\n"
           "  --debug      also print every line of the game's console, as [GAME] line\n"
           "  --rawdebug   also print them as [GAME RAW] 'line', invisible characters spelled out\n"
           "  --help       print this help and end\n"
           "  --version    print the name and version and end\n"
           "Every other argument goes to the game, in its order, after +set ttycon 1\n"
           "(for example: q3a-launcher +set fs_game arena +map ra3map1).\n"
           "\n"
           "The music, in the game folder:\n"
           "  ./arena/music/playlist.txt   the music files to play, one a line\n"
           "  ./arena/music/ra3_maps.txt   maps that count as arenas, one a line\n"
           "  ./arena/music/arena0_bl.txt  arenas on which the music stays off, one a line\n"
           "\n"
           "Exit status: 0 when the game has ended, the mod window was closed or Ctrl+C was "
           "pressed;\n"
           "1 when another q3a-launcher of yours is running; 2 when the game, the lock file, the "
           "mod\n"
           "folders, the mod window or the audio output could not be set up. Why a start failed is "
           "also\n"
           "written to " +
           start_log +
           ".\n"
           "\n"
           "Manual page: man 6 q3a-launcher\n";
}

// Starting from a std::string makes each + a string concatenation.
std::string version_text() { return std::string("q3a-launcher ") + Q3AL_VERSION + "\n"; }

}  // namespace q3al
