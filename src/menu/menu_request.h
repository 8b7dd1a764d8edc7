// What a menu is asked to show: the choices, the window's size, title and colours, and the
// time-out. The program passes it to the window module as it is, and TextMenu keeps it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace q3al {

struct menu_request {
    std::vector<std::string> choices;  // at least one; each may hold line feeds
    int width = 500;                   // pixels; also the window's minimum size
    int height = 400;
    std::string title = "Menu";
    // Names of the X11 colour database (x11_colour).
    std::string border_fg = "white";      // the countdown's text
    std::string border_bg = "dark blue";  // the window, the outer frame and the countdown row
    std::string inside_fg = "white";      // the list's text
    std::string inside_bg = "black";      // the list and the frame around it
    std::string selected_fg = "black";    // the selected item's text
    std::string selected_bg = "light gray";
    // Seconds, fractions allowed; nothing: no countdown; 0 times out at the first tick.
    std::optional<double> timeout = std::nullopt;
};

}  // namespace q3al
