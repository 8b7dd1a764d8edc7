/*
 * Recognises the launcher's own switches among its arguments and builds the texts that --help and
 * --version print. The switch and setting tests all go through switch_form, so one rule on letter
 * case serves them, and an argument counts only when it equals the name as a whole. No state is
 * kept between calls: game_arguments_of drops the echo switches by is_echo_switch, and
 * echo_requested scans the full vector again to learn which were given.
 */
#include "shell/command_line.h"

#include <filesystem>

#include "support/text.h"

namespace q3al {

std::string switch_form(std::string_view arg, bool ignore_case) {
    std::string flag(arg);
    if (ignore_case) {
        for (char& c : flag) c = ascii_lower(c);
    }
    return flag;
}

// --help and --version are left out here, since entry_point answers them and returns before the
// game's arguments are gathered.
bool is_echo_switch(std::string_view arg, bool ignore_case) {
    const std::string flag = switch_form(arg, ignore_case);
    return flag == "--debug" || flag == "--rawdebug";
}

// Letter case is ignored whatever the platform, unlike for the launcher's switches: "FS_GAME"
// matches, but "+set fs_game" passed as one argument does not.
bool names_mod_setting(std::string_view arg) { return switch_form(arg, true) == "fs_game"; }

console_echo echo_requested(const std::vector<std::string>& argv, bool ignore_case) {
    console_echo echo;
    for (const std::string& arg : argv) {
        const std::string flag = switch_form(arg, ignore_case);
        // The || keeps a switch once it is found, so order and repeats make no difference.
        echo.debug = echo.debug || flag == "--debug";
        echo.rawdebug = echo.rawdebug || flag == "--rawdebug";
    }
    return echo;
}

launcher_switches read_launcher_switches(const std::vector<std::string>& argv, bool ignore_case) {
    launcher_switches own;
    // Starting at 1 skips the program path; an empty vector leaves both switches false.
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string flag = switch_form(argv[i], ignore_case);
        own.help = own.help || flag == "--help";
        own.version = own.version || flag == "--version";
    }
    return own;
}

namespace {

// The help as the player reads it; the names in braces are filled in by usage_text.
constexpr const char* USAGE = R"(Usage: q3a-launcher [--debug] [--rawdebug] [game-argument]...
       q3a-launcher --help | --version
Starts the Quake III Arena engine {game_exe} and, while the Rocket Arena 3 mod is played,
plays your own music in the background. Run it from the game folder, the one that holds
{game_file}. Unless an argument is fs_game (in any case), a window first offers the mods found there.

The launcher's own switches:
  --debug      also print every line of the game's console, as [GAME] line
  --rawdebug   also print them as [GAME RAW] 'line', invisible characters spelled out
  --help       print this help and end
  --version    print the name and version and end
Every other argument goes to the game, in its order, after +set ttycon 1
(for example: q3a-launcher +set fs_game arena +map ra3map1).

The music, in the game folder:
  ./arena/music/playlist.txt   the music files to play, one a line
  ./arena/music/ra3_maps.txt   maps that count as arenas, one a line
  ./arena/music/arena0_bl.txt  arenas on which the music stays off, one a line

Exit status: 0 when the game has ended, the mod window was closed or Ctrl+C was pressed;
1 when another q3a-launcher of yours is running; 2 when the game, the lock file, the mod
folders, the mod window or the audio output could not be set up. Why a start failed is also
written to {start_log}.

The manual: {manual}
)";

void fill_in(std::string& text, const std::string& name, const std::string& value) {
    const std::string placeholder = "{" + name + "}";
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at)) {
        text.replace(at, placeholder.size(), value);
        // The search goes on behind the inserted value; from its start it would never end if the
        // value held its own placeholder.
        at += value.size();
    }
}

}  // namespace

std::string usage_text(const std::string& game_exe, const std::string& start_log,
                       const std::string& manual) {
    std::string text = USAGE;
    fill_in(text, "game_exe", game_exe);
    // Only the last path component is shown: "./qgame.so" becomes "qgame.so".
    fill_in(text, "game_file", std::filesystem::path(game_exe).filename().string());
    fill_in(text, "start_log", start_log);
    fill_in(text, "manual", manual);
    return text;
}

std::string version_text() { return std::string("q3a-launcher ") + Q3AL_VERSION + "\n"; }

}  // namespace q3al
