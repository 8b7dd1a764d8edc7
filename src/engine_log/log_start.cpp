#include "engine_log/log_start.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/key_bindings.h"
#include "engine_log/log_console.h"
#include "engine_log/log_session.h"
#include "support/files.h"

namespace q3al {

log_start follow_through_log(const std::vector<std::string>& game_line, line_output& output) {
    // The log and the keys come right after the console setting, before the player's own
    // arguments: "+set" takes effect before any command runs, so the mod is known when the keys
    // file runs, whatever order the player gave.
    const auto player_args = game_line.begin() + std::min<std::size_t>(4, game_line.size());
    std::vector<std::string> args(game_line.begin(), player_args);
    const std::vector<std::string> extra = log_console_arguments();
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), player_args, game_line.end());

    game_setup setup = read_game_setup(args);
    if (setup.home.empty()) setup.home = utf8_text(default_home());
    const std::string mod_folder = setup.mod.empty() ? setup.base_game : setup.mod;
    const std::filesystem::path mod = utf8_path(mod_folder);
    const std::string keys_path = mod_folder + "/" + std::string(KEYS_CONFIG);
    if (!write_own_file(utf8_path(keys_path), key_config(KEY_BINDINGS))) {
        output.print("[DEBUG] Cannot write the music keys into " + keys_path);
    }
    // Looked at before the engine starts: whatever it writes from then on is new. ioquake3 keeps
    // its home in %APPDATA%\Quake3 (or fs_homepath); Quake3e's Windows build in the game folder.
    std::vector<std::string> homes = {setup.home, ""};
    auto logs = std::make_shared<log_tail>(std::vector<std::filesystem::path>{
        utf8_path(setup.home) / mod / "qconsole.log", mod / "qconsole.log"});

    log_start start;
    start.args = std::move(args);
    start.follow = [setup, homes = std::move(homes), logs = std::move(logs)](
                       std::function<bool()> ended) -> std::unique_ptr<log_session> {
        return std::make_unique<log_session>(setup, homes, std::move(*logs), std::move(ended));
    };
    return start;
}

}  // namespace q3al
