// A window that lists text choices and lets the user pick one with the keyboard or the mouse,
// optionally counting down a time-out: the Qt window, used on Linux. What it does with each event
// is decided in menu_behaviour, shared with the Win32 window.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "textmenu/menu_behaviour.h"

class QEvent;
class QEventLoop;
class QFrame;
class QLabel;
class QListWidget;
class QObject;
class QTimer;
class QWidget;

namespace q3al {

class TextMenu {
public:
    explicit TextMenu(std::vector<std::string> choices, int width = 500, int height = 400,
                      std::string title = "Menu", std::string border_fg = "white",
                      std::string border_bg = "dark blue", std::string inside_fg = "white",
                      std::string inside_bg = "black", std::string selected_fg = "black",
                      std::string selected_bg = "light gray", std::optional<double> timeout = std::nullopt);
    ~TextMenu();
    TextMenu(const TextMenu&) = delete;
    TextMenu& operator=(const TextMenu&) = delete;

    // Builds the window, runs it until a choice, a cancel, a close request or the time-out, and
    // destroys it. Starts Qt for the time it runs when nothing else has.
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

    QTimer* _timeout_id = nullptr;  // the next countdown tick; nothing once cancelled

    // The window's parts, there while it is shown.
    QWidget* root = nullptr;
    QListWidget* listbox = nullptr;
    QFrame* timer_frame = nullptr;
    QLabel* timer_label = nullptr;

    // Handlers of the window's events.
    void _on_single_click(int y);
    void _on_double_click(int y);
    bool _on_key_press(int key);  // true when the key was dealt with and the list must not see it
    void _on_mousewheel(int delta);
    void _on_mousewheel_linux(int direction);
    void _on_window_close();
    void _update_timer();
    void _cancel_timeout();

private:
    class event_filter;

    void _create_gui();
    void _on_press(int y);
    void _apply(const menu_reaction& reaction);
    int _selected_row() const;
    void _select(int row);
    void _end();
    int _item_at(int y) const;
    bool _belongs_to_window(QObject* object) const;
    bool _filter(QObject* watched, QEvent* event);

    std::unique_ptr<menu_behaviour> behaviour_;
    std::unique_ptr<event_filter> filter_;
    QEventLoop* loop_ = nullptr;
};

}  // namespace q3al
