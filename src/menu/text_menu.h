// A window that lists text choices and lets the user pick one with the keyboard or the mouse,
// optionally counting down a time-out. What each event does is decided in menu_behaviour; the
// window itself is the system's (menu_window), which hands its events to the handlers here.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "menu/menu_behaviour.h"
#include "menu/menu_request.h"
#include "menu/menu_window.h"

namespace q3al {

class TextMenu {
  public:
    explicit TextMenu(menu_request request);
    ~TextMenu();
    TextMenu(const TextMenu&) = delete;
    TextMenu& operator=(const TextMenu&) = delete;

    // Builds the window, runs it until a choice, a cancel, a close request or the time-out, and
    // destroys it. Throws what open_menu_window throws when the window cannot be created.
    menu_outcome show();

    const menu_request request;
    // What the countdown and the double press are measured by: the system's steady clock, or one
    // that a test moves.
    std::function<double()> clock = menu_clock;

    // The window, there while it is shown.
    std::unique_ptr<menu_window> window;
    // The next countdown tick, as the window knows it; nothing once the countdown is cancelled.
    std::optional<int> _timeout_id;

    // Handlers of the window's events.
    void _on_single_click(int y);  // y: the pointer's height in the list
    void _on_double_click(int y);
    // True when the key was dealt with and the list must not see it.
    bool _on_key_press(menu_key key);
    void _on_mousewheel(int delta);            // the wheel's signed turn (Windows)
    void _on_mousewheel_linux(int direction);  // pointer buttons 4 (-1) and 5 (+1) elsewhere
    void _on_window_close();
    void _update_timer();
    void _cancel_timeout();

  private:
    void _create_gui();
    void _on_press(int y);
    void _on_wheel(int direction);
    void _apply(const menu_reaction& reaction);

    std::optional<menu_behaviour> behaviour_;  // anew for each showing
};

}  // namespace q3al
