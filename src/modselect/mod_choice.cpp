/*
 * Offers the game's mod folders in a menu and turns the outcome into a mod name, throwing
 * mod_choice_error beforehand when the folders cannot be listed or there is no display.
 */
#include "modselect/mod_choice.h"

#include <filesystem>

#include "modselect/mod_discovery.h"
#include "textmenu/display.h"
#include "textmenu/text_menu.h"

namespace q3al {

mod_choice choose_mod(const std::string& game_folder) {
    std::vector<std::string> entries;
    try {
        entries = find_pk3_subfolders(game_folder);
    } catch (const std::filesystem::filesystem_error& e) {
        throw mod_choice_error("Cannot list the mod folders: " + e.code().message() + ": " + e.path1().string());
    }
    if (const auto reason = no_display_reason()) throw mod_choice_error(*reason);

    TextMenu menu(entries, 500, 400, "Quake III Arena mod loader menu", "red", "black", "dark red", "black", "black",
                  "red", 10.0);
    const menu_outcome outcome = menu.show();
    if (!outcome) return {};
    if (*outcome == MENU_TIMEOUT) return {std::string("baseq3")};
    // The entry's first line is the mod: "a\nb" gives "a", and an entry without a newline is kept
    // whole.
    return {outcome->substr(0, outcome->find('\n'))};
}

}  // namespace q3al
