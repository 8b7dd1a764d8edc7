#include "menu/menu_behaviour.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

namespace q3al {

namespace {

menu_reaction ending() {
    menu_reaction reaction;
    reaction.end = true;
    return reaction;
}

menu_reaction paging(int direction) {
    menu_reaction reaction;
    reaction.page = direction;
    return reaction;
}

menu_reaction to_the_list() {
    menu_reaction reaction;
    reaction.list_default = true;
    return reaction;
}

menu_reaction selecting(int row) {
    menu_reaction reaction;
    reaction.select = row;
    return reaction;
}

}  // namespace

menu_behaviour::menu_behaviour(std::vector<std::string> choices, std::optional<double> timeout)
    : choices_(std::move(choices)), timeout_(timeout) {}

std::optional<std::string> menu_behaviour::start(double now) {
    if (!timeout_) return std::nullopt;
    start_time_ = now;
    counting_down_ = true;
    return countdown_label(*timeout_);
}

menu_tick menu_behaviour::tick(double now) {
    if (!counting_down_) return {};
    // Computed afresh at every tick, so a late tick never lengthens the countdown.
    const double remaining = *timeout_ - (now - start_time_);
    if (remaining <= 0) {
        selected_ = MENU_TIMEOUT;
        counting_down_ = false;
        return {std::nullopt, true};
    }
    return {countdown_label(remaining), false};
}

menu_reaction menu_behaviour::cancel_timeout(menu_reaction reaction) {
    reaction.cancel_timeout = counting_down_;
    counting_down_ = false;
    return reaction;
}

menu_reaction menu_behaviour::choose(int row) {
    selected_ = choices_[static_cast<std::size_t>(row)];  // its own text, line feed and all
    return cancel_timeout(ending());
}

menu_reaction menu_behaviour::key(menu_key key, int selected_row) {
    switch (key) {
        case menu_key::Return:
        case menu_key::space:
            if (selected_row < 0 || selected_row >= static_cast<int>(choices_.size())) return {};
            return choose(selected_row);
        case menu_key::Escape:
            selected_ = std::nullopt;
            return cancel_timeout(ending());
        case menu_key::Up:
        case menu_key::Down:
            // The list moves the selection one item and brings it into view.
            return cancel_timeout(to_the_list());
        case menu_key::Prior:
            return cancel_timeout(paging(-1));
        case menu_key::Next:
            return cancel_timeout(paging(+1));
        case menu_key::other:
            break;
    }
    // Keys the list handles itself (Control+Home, Control+End) move the selection without
    // stopping the countdown.
    return to_the_list();
}

// A choice with the mouse takes two presses on the same item less than 0.3 s apart, whether or
// not the toolkit reports the second one as a double press.
menu_reaction menu_behaviour::press(int row, double now) {
    if (row < 0 || row >= static_cast<int>(choices_.size())) return {};
    const bool second =
        row == last_clicked_index_ && now - last_click_time_ < double_click_threshold;
    last_click_time_ = now;
    if (second) return choose(row);
    last_clicked_index_ = row;
    return cancel_timeout(selecting(row));
}

menu_reaction menu_behaviour::wheel(int direction, int selected_row) {
    menu_reaction reaction = cancel_timeout({});
    if (choices_.empty()) return reaction;
    // One item per event, whatever the size of its turn, never past either end.
    reaction.select = selected_row < 0 ? 0
                                       : std::clamp(selected_row + direction, 0,
                                                    static_cast<int>(choices_.size()) - 1);
    return reaction;
}

menu_reaction menu_behaviour::close() {
    selected_ = std::nullopt;
    return cancel_timeout(ending());
}

double menu_clock() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string countdown_label(double remaining) {
    return "Time remaining: " + std::to_string(static_cast<long long>(std::ceil(remaining))) + "s";
}

std::string displayed_choice(const std::string& choice) {
    std::string shown;
    for (char c : choice) {
        if (c == '\n') {
            shown += " | ";
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string x11_colour(const std::string& name) {
    static const std::map<std::string, std::string> colours = {
        {"white", "#FFFFFF"},      {"black", "#000000"},     {"red", "#FF0000"},
        {"dark red", "#8B0000"},   {"dark blue", "#00008B"}, {"light gray", "#D3D3D3"},
        {"light grey", "#D3D3D3"},
    };
    const auto found = colours.find(name);
    return found == colours.end() ? name : found->second;
}

}  // namespace q3al
