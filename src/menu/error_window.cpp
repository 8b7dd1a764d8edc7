#include "menu/error_window.h"

#include <stdexcept>

#include "menu/menu_loader.h"

namespace q3al {

void show_error_window(const std::string& message) {
    show_error_function show_error = nullptr;
    try {
        show_error = load_error_dialog();
    } catch (const std::runtime_error&) {
        return;  // a build without the window module, or a broken installation
    }
    show_error(message);
}

}  // namespace q3al
