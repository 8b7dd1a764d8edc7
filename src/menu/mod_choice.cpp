/*
 * Turns the mod folders into a menu request, has the loaded menu module answer it, and reduces the
 * reply to a folder name, nothing or a mod_choice_error.
 */
#include "menu/mod_choice.h"

#include <filesystem>

#include "menu/menu_loader.h"
#include "menu/mod_discovery.h"

namespace q3al {

mod_choice choose_mod(const std::string& game_folder) {
    menu_request request;
    try {
        request.choices = find_pk3_subfolders(game_folder);
    } catch (const std::filesystem::filesystem_error& e) {
        throw mod_choice_error("Cannot list the mod folders: " + e.code().message() + ": " + e.path1().string());
    }
    request.title = "Quake III Arena mod loader menu";
    request.border_fg = "red";
    request.border_bg = "black";
    request.inside_fg = "dark red";
    request.inside_bg = "black";
    request.selected_fg = "black";
    request.selected_bg = "red";
    request.timeout = 10.0;

    show_menu_function show_menu = nullptr;
    try {
        show_menu = load_menu_module();
    } catch (const std::runtime_error& e) {
        throw mod_choice_error(e.what());
    }
    menu_reply reply;
    show_menu(request, reply);
    // Tested before the outcome, since a failure that left no outcome would otherwise pass for a
    // cancelled menu.
    if (reply.error) throw mod_choice_error(*reply.error);
    if (!reply.outcome) return {};  // cancelled
    if (*reply.outcome == "errmenutimeout") return {std::string("baseq3")};
    // Keeps what precedes the first line feed: "baseq3\nQuake III Arena" gives "baseq3", and text
    // without a line feed stays whole.
    return {reply.outcome->substr(0, reply.outcome->find('\n'))};
}

}  // namespace q3al
