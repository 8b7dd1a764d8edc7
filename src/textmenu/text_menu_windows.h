// A window that lists text choices and lets the user pick one with the keyboard or the mouse,
// optionally counting down a time-out: the native Win32 window, used on Windows. It looks and
// behaves like the Qt window of Linux; what it does with each event is decided in menu_behaviour.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "textmenu/menu_behaviour.h"

namespace q3al {

class TextMenu {
  public:
    explicit TextMenu(std::vector<std::string> choices, int width = 500, int height = 400,
                      std::string title = "Menu", std::string border_fg = "white",
                      std::string border_bg = "dark blue", std::string inside_fg = "white",
                      std::string inside_bg = "black", std::string selected_fg = "black",
                      std::string selected_bg = "light gray",
                      std::optional<double> timeout = std::nullopt);
    ~TextMenu();
    TextMenu(const TextMenu&) = delete;
    TextMenu& operator=(const TextMenu&) = delete;

    // Builds the window, runs it until a choice, a cancel, a close request or the time-out, and
    // destroys it. Throws std::runtime_error when the window cannot be created.
    menu_outcome show();

    std::vector<std::string> choices;
    int width;
    int height;
    std::string title;
    std::string border_fg;
    std::string border_bg;
    std::string inside_fg;
    std::string inside_bg;
    std::string selected_fg;
    std::string selected_bg;
    std::optional<double> timeout;

    // The window's parts, there while it is shown.
    HWND root = nullptr;
    HWND listbox = nullptr;
    HWND timer_label = nullptr;

    // Handlers of the window's events.
    void _on_single_click(int y);
    void _on_double_click(int y);
    bool _on_key_press(
        WPARAM key);  // true when the key was dealt with and the list must not see it
    void _on_mousewheel(int delta);
    void _on_window_close();
    void _update_timer();
    void _cancel_timeout();

  private:
    struct gdi_objects;

    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam);
    static LRESULT CALLBACK list_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT _on_window_message(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT _on_list_message(UINT message, WPARAM wparam, LPARAM lparam);

    void _create_gui();
    void _layout();
    void _paint_background(HDC dc);
    void _draw_item(const DRAWITEMSTRUCT& item);
    void _apply(const menu_reaction& reaction);
    void _on_press(int y);
    int _item_at(int y) const;
    int _selected_row() const;
    void _select(int row);

    std::unique_ptr<menu_behaviour> behaviour_;
    std::unique_ptr<gdi_objects> gdi_;
    std::vector<std::wstring> shown_;  // each choice as the list shows it
    WNDPROC list_default_ = nullptr;   // the list's own handling
    bool ticking_ = false;             // a countdown tick is scheduled
    bool timer_row_shown_ = true;
    RECT list_frame_{};  // painted in the list's background colour
    bool in_list_wheel_ = false;
    bool ended_ = false;
};

}  // namespace q3al
