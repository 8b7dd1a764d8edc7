// The window's entry points on Windows, linked into the program itself.
#include <windows.h>

#include <stdexcept>

#include "menu/error_dialog.h"
#include "menu/menu_module.h"
#include "menu/text_menu.h"
#include "support/windows_text.h"

extern "C" void q3al_show_menu(const q3al::menu_request& request, q3al::menu_reply& reply) {
    q3al::TextMenu menu(request);
    try {
        reply.outcome = menu.show();
    } catch (const std::runtime_error& e) {
        reply.error = e.what();
    }
}

// The system's own message box: Return, space, Escape, its button and its close button dismiss it.
extern "C" void q3al_show_error(const std::string& message) {
    ::MessageBoxW(nullptr, q3al::widen(message).c_str(),
                  q3al::widen(q3al::ERROR_DIALOG_TITLE).c_str(),
                  MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
}
