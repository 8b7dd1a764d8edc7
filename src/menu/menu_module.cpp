/*
 * Both entry points check for a display before they open a window; without one the menu hands the
 * reason back in reply.error, while the error dialog returns silently.
 */
#include "menu/menu_module.h"

#include "menu/display.h"
#include "menu/error_dialog.h"
#include "menu/text_menu.h"

extern "C" __attribute__((visibility("default"))) void q3al_show_menu(
    const q3al::menu_request& request, q3al::menu_reply& reply) {
    if (const auto reason = q3al::no_display_reason()) {
        reply.error = *reason;
        return;
    }
    q3al::TextMenu menu(request);
    reply.outcome = menu.show();
}

extern "C" __attribute__((visibility("default"))) void q3al_show_error(const std::string& message) {
    if (q3al::no_display_reason()) return;
    q3al::show_error_dialog(message);
}
