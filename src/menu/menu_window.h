// The menu's window as the toolkit draws it: the Qt window on Linux (menu_window_qt.cpp), the
// Win32 window on Windows (menu_window_windows.cpp). It hands the events of its widgets to
// TextMenu's handlers and carries out what they decide; it decides nothing itself.
#pragma once

#include <memory>
#include <string>

#include "menu/menu_request.h"

namespace q3al {

class TextMenu;

class menu_window {
  public:
    virtual ~menu_window() = default;

    // Puts the window on the screen, in front, with the keyboard focus in the list.
    virtual void show() = 0;
    // Runs the window's events until end() is called from one of them.
    virtual void run() = 0;
    virtual void end() = 0;

    // The countdown row's text.
    virtual void set_countdown(const std::string& label) = 0;
    // Takes the countdown row out of the window; the list grows into its place.
    virtual void remove_countdown() = 0;
    // Calls TextMenu::_update_timer once, this many milliseconds from now; returns the tick's id.
    virtual int start_tick(int milliseconds) = 0;
    virtual void stop_tick(int id) = 0;

    // The item nearest to this height in the list (the last one below them all); -1 for none.
    virtual int item_at(int y) const = 0;
    // The selected item; -1 when none is.
    virtual int selected_row() const = 0;
    // Clears the selection, then selects the item and makes it active, without scrolling to it.
    virtual void select(int row) = 0;
    // Scrolls the list by one page, up (-1) or down (+1), leaving the selection where it is.
    virtual void page(int direction) = 0;
};

// Builds the window for `request`, not yet shown: the list with item 0 selected and active, the
// countdown row with an empty label. Its events go to `menu`. Throws std::runtime_error when the
// system refuses the window (Win32); Qt would end the process instead, so its module asks
// no_display_reason() first.
std::unique_ptr<menu_window> open_menu_window(const menu_request& request, TextMenu& menu);

}  // namespace q3al
