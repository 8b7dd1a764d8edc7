// What the timed choice window does, whatever toolkit draws it: the countdown, the meaning of each
// key, the wheel, recognising a double press, and the outcome. The Qt window (Linux) and the Win32
// window (Windows) each turn their toolkit's events into calls here and carry out the reaction.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace q3al {

// What the menu returns: the chosen text, nothing (cancelled), or "errmenutimeout".
using menu_outcome = std::optional<std::string>;

inline constexpr const char* MENU_TIMEOUT = "errmenutimeout";

// Countdown ticks come this often.
inline constexpr int MENU_TICK_MS = 100;

// The keys the menu gives a meaning to, by their names; every other key is `other`.
enum class menu_key { Return, space, Escape, Up, Down, Prior, Next, other };

// What the window does after an event, in this order.
struct menu_reaction {
    bool cancel_timeout = false;  // stop the countdown and take its row out of the window
    std::optional<int> select;    // clear the selection, then select this item and make it active
    int page = 0;  // scroll the view by a page, up (-1) or down (+1), selection unchanged
    bool list_default = false;  // the list's own handling of the key acts as well
    bool end = false;           // end the event loop: outcome() holds the result

    bool operator==(const menu_reaction&) const = default;
};

// One tick of the countdown: the label's new text, or the end when the time has run out.
struct menu_tick {
    std::optional<std::string> label;  // nothing: the countdown has been cancelled, nothing to do
    bool end = false;
};

class menu_behaviour {
  public:
    menu_behaviour(std::vector<std::string> choices, std::optional<double> timeout);

    // Times are seconds of one steady clock, with fractions (menu_clock()).
    // The label shown when the window appears: "Time remaining: Ns", or nothing without a time-out.
    std::optional<std::string> start(double now);
    menu_tick tick(double now);

    // `selected_row` is the list's selected item, -1 when none is.
    menu_reaction key(menu_key key, int selected_row);
    // A press (or double press) of the primary button on the item nearest to the pointer.
    menu_reaction press(int row, double now);
    // The wheel: direction -1 is up (away from the user), +1 down; one item per event.
    menu_reaction wheel(int direction, int selected_row);
    // The window manager's close request.
    menu_reaction close();

    const menu_outcome& outcome() const { return selected_; }
    const std::vector<std::string>& choices() const { return choices_; }

    double double_click_threshold = 0.3;

  private:
    menu_reaction cancel_timeout(menu_reaction reaction);
    menu_reaction choose(int row);

    std::vector<std::string> choices_;
    std::optional<double> timeout_;
    menu_outcome selected_;
    double start_time_ = 0;
    bool counting_down_ = false;
    double last_click_time_ = 0;
    int last_clicked_index_ = -1;
};

// Now, in seconds with fractions, on the steady clock.
double menu_clock();

// "Time remaining: " with the seconds rounded up, and "s".
std::string countdown_label(double remaining);

// A choice as the list shows it: on one line, its line feeds as " | ".
std::string displayed_choice(const std::string& choice);

// The X11 colour names the menu uses, as "#RRGGBB"; other texts are returned as they are.
std::string x11_colour(const std::string& name);

}  // namespace q3al
