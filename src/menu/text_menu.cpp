/*
 * Runs the menu by passing window events to behaviour_ and carrying out on the window the reaction
 * it returns. show() sets both up and stays in run() until the menu ends; clicks, keys, the wheel
 * and close requests go through _apply(), while _update_timer() starts each further countdown tick
 * itself. _timeout_id is set just while a tick is pending.
 */
#include "menu/text_menu.h"

#include <utility>

namespace q3al {

TextMenu::TextMenu(menu_request request_) : request(std::move(request_)) {}

TextMenu::~TextMenu() = default;

void TextMenu::_create_gui() { window = open_menu_window(request, *this); }

menu_outcome TextMenu::show() {
    // Comes before the window, whose handlers dereference behaviour_ unchecked.
    behaviour_.emplace(request.choices, request.timeout);
    _create_gui();
    if (const auto label = behaviour_->start(clock())) {
        window->set_countdown(*label);
        _timeout_id = window->start_tick(MENU_TICK_MS);
    }
    window->show();
    window->run();

    // A tick still pending goes with the window.
    _timeout_id.reset();
    window.reset();
    return behaviour_->outcome();
}

void TextMenu::_update_timer() {
    // A tick that still arrives after the countdown was cancelled is ignored.
    if (!_timeout_id) return;
    _timeout_id.reset();  // this one has come
    const menu_tick tick = behaviour_->tick(clock());
    if (tick.end) {
        window->end();
    } else if (tick.label) {
        window->set_countdown(*tick.label);
        _timeout_id = window->start_tick(MENU_TICK_MS);
    }
}

void TextMenu::_cancel_timeout() {
    if (!_timeout_id) return;
    window->stop_tick(*_timeout_id);
    _timeout_id.reset();
    window->remove_countdown();
}

// One reaction may ask for several steps; ending comes last, so that the others still act on a
// running window.
void TextMenu::_apply(const menu_reaction& reaction) {
    if (reaction.cancel_timeout) _cancel_timeout();
    if (reaction.select) window->select(*reaction.select);
    if (reaction.page != 0) window->page(reaction.page);
    if (reaction.end) window->end();
}

void TextMenu::_on_single_click(int y) { _on_press(y); }

void TextMenu::_on_double_click(int y) { _on_press(y); }

void TextMenu::_on_press(int y) { _apply(behaviour_->press(window->item_at(y), clock())); }

bool TextMenu::_on_key_press(menu_key key) {
    const menu_reaction reaction = behaviour_->key(key, window->selected_row());
    _apply(reaction);
    return !reaction.list_default;
}

// A delta of 120 becomes -1 and -120 becomes +1, as buttons 4 and 5 give.
void TextMenu::_on_mousewheel(int delta) { _on_wheel(delta > 0 ? -1 : +1); }

void TextMenu::_on_mousewheel_linux(int direction) { _on_wheel(direction); }

void TextMenu::_on_wheel(int direction) {
    _apply(behaviour_->wheel(direction, window->selected_row()));
}

void TextMenu::_on_window_close() { _apply(behaviour_->close()); }

}  // namespace q3al
