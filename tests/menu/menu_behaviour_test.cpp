// What the menu window does with each event, whatever toolkit draws it: a table of (events in
// order, with the list's selection and the time) -> the last reaction, the outcome, and whether
// the countdown still runs. Both windows, Qt and Win32, carry out these reactions.
#include "menu/menu_behaviour.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace q3al {
namespace {

// Each choice is a folder name, a line feed and a description. Choosing an item gives back this
// whole string, so the outcomes in the table repeat it exactly.
const std::vector<std::string> THREE = {"baseq3\nQuake III Arena", "arena\nRocket Arena 3",
                                        "cpma\nChallenge ProMode"};

enum class event_kind { start, tick, key, press, wheel, close };

// One step of a case. The kind decides which of the other fields are read; the helpers below fill
// those and leave the rest at their defaults.
struct event {
    event_kind kind;
    double time = 0;  // start, tick, press
    menu_key key = menu_key::other;
    int value = -1;        // press: the item; wheel: the direction
    int selected_row = 0;  // key, wheel: the list's selection (-1: none)
};

event start(double time) { return {event_kind::start, time}; }
event tick(double time) { return {event_kind::tick, time}; }
// A key carries no time, because menu_behaviour::key takes only the key and the list's selection.
event key(menu_key k, int selected_row = 0) { return {event_kind::key, 0, k, -1, selected_row}; }
event press(int row, double time) { return {event_kind::press, time, menu_key::other, row}; }
// Direction +1 moves down the list and -1 up, whatever sign the toolkit's own wheel event uses.
event wheel(int direction, int selected_row) {
    return {event_kind::wheel, 0, menu_key::other, direction, selected_row};
}
event close_request() { return {event_kind::close}; }

// Sets all five fields, so an expected reaction built here does not lean on the defaults of
// menu_reaction. Only NOTHING does.
menu_reaction reaction(bool cancel, std::optional<int> select, int page, bool list_default,
                       bool end) {
    menu_reaction r;
    r.cancel_timeout = cancel;
    r.select = select;
    r.page = page;
    r.list_default = list_default;
    r.end = end;
    return r;
}
// These constants must stay above CASES. Objects in one file are initialised in the order they are
// defined, and CASES copies them.
const menu_reaction NOTHING;
const menu_reaction STOP = reaction(true, std::nullopt, 0, false, false);
const menu_reaction STOP_AND_END = reaction(true, std::nullopt, 0, false, true);
// Ends the menu without cancelling a countdown: expected where there was none, or where an earlier
// event of the case has already stopped it, as the first of two quick presses does.
const menu_reaction END = reaction(false, std::nullopt, 0, false, true);
// The key is left to the list's own handling, and the countdown is not touched.
const menu_reaction LIST_ONLY = reaction(false, std::nullopt, 0, true, false);
// The first press or wheel turn while the countdown runs gives this; with no countdown left to
// stop, the same event gives select_only.
menu_reaction stop_and_select(int row) { return reaction(true, row, 0, false, false); }
menu_reaction select_only(int row) { return reaction(false, row, 0, false, false); }

// One row of the table: the menu's time-out, the events to replay, and what must hold after the
// last of them.
struct behaviour_case {
    const char* name;
    // Empty means a menu without a countdown, which is not the same as 0: that one shows "0s" and
    // ends at its first tick.
    std::optional<double> timeout;
    std::vector<event> events;
    menu_reaction last;  // the reaction to the last event (ticks and starts: NOTHING)
    menu_outcome outcome;
    bool counting_down;
    // Checked only where a row gives it. Left empty, it does not claim that no label was shown.
    std::optional<std::string> label = std::nullopt;  // the last label shown by start or tick
};

// GoogleTest prints a failing parameter through this operator, so the report shows the case's name
// and not a dump of its bytes.
std::ostream& operator<<(std::ostream& out, const behaviour_case& c) { return out << c.name; }

// One case a line or two, as a table reads.
// clang-format off
const behaviour_case CASES[] = {
    // The countdown.
    {"LabelAtStartIsTheTimeOutRoundedUp", 9.2, {start(100)}, NOTHING, std::nullopt, true, "Time remaining: 10s"},
    {"LabelAfterALittleMoreThanASecond", 10, {start(100), tick(101.05)}, NOTHING, std::nullopt, true,
     "Time remaining: 9s"},
    {"LastSecondShowsOneNeverZero", 10, {start(100), tick(109.95)}, NOTHING, std::nullopt, true, "Time remaining: 1s"},
    {"TimeOutAtTheFirstTickAtOrAfterIt", 10, {start(100), tick(110)}, NOTHING, MENU_TIMEOUT, false},
    {"ALateTickNeverLengthensIt", 10, {start(100), tick(125)}, NOTHING, MENU_TIMEOUT, false},
    {"TimeOutOfZeroShowsZeroThenEnds", 0, {start(100), tick(100.1)}, NOTHING, MENU_TIMEOUT, false,
     "Time remaining: 0s"},
    {"NoTimeOutNoLabel", std::nullopt, {start(100), tick(200)}, NOTHING, std::nullopt, false},
    {"TicksAfterACancelDoNothing", 10, {start(100), key(menu_key::Down), tick(200)}, NOTHING, std::nullopt, false},
    // Keys.
    {"ReturnChoosesTheSelectedItsOwnText", 10, {start(0), key(menu_key::Return, 1)}, STOP_AND_END,
     "arena\nRocket Arena 3", false},
    {"SpaceChoosesToo", std::nullopt, {key(menu_key::space, 2)}, END, "cpma\nChallenge ProMode", false},
    {"ReturnWithNoSelectionDoesNothing", 10, {start(0), key(menu_key::Return, -1)}, NOTHING, std::nullopt, true},
    {"EscapeCancels", 10, {start(0), key(menu_key::Escape, 1)}, STOP_AND_END, std::nullopt, false},
    {"UpAndDownStopTheCountdownAndLeaveTheMoveToTheList", 10, {start(0), key(menu_key::Up)},
     reaction(true, std::nullopt, 0, true, false), std::nullopt, false},
    {"PageDownScrollsAPageOnly", 10, {start(0), key(menu_key::Next)}, reaction(true, std::nullopt, +1, false, false),
     std::nullopt, false},
    {"PageUpScrollsAPageOnly", 10, {start(0), key(menu_key::Prior)}, reaction(true, std::nullopt, -1, false, false),
     std::nullopt, false},
    {"OtherKeysLeaveTheCountdownRunning", 10, {start(0), key(menu_key::other)}, LIST_ONLY, std::nullopt, true},
    {"AKeyAfterTheCancelCancelsNothingMore", 10, {start(0), key(menu_key::Down), key(menu_key::Down)}, LIST_ONLY,
     std::nullopt, false},
    // Presses.
    {"APressSelectsAndStopsTheCountdown", 10, {start(0), press(2, 1.0)}, stop_and_select(2), std::nullopt, false},
    {"TwoQuickPressesOnOneItemChooseIt", 10, {start(0), press(1, 1.0), press(1, 1.2)}, END, "arena\nRocket Arena 3",
     false},
    {"TwoQuickPressesOnTwoItemsSelectTheSecond", std::nullopt, {press(0, 1.0), press(1, 1.1)}, select_only(1),
     std::nullopt, false},
    {"ASecondPressAfterThreeTenthsSelectsAgain", std::nullopt, {press(1, 1.0), press(1, 1.3)}, select_only(1),
     std::nullopt, false},
    {"ThatPressStartsANewWindow", std::nullopt, {press(1, 1.0), press(1, 1.3), press(1, 1.5)}, END,
     "arena\nRocket Arena 3", false},
    {"APressOnNoItemDoesNothing", 10, {start(0), press(-1, 1.0)}, NOTHING, std::nullopt, true},
    // The wheel.
    {"WheelWithNothingSelectedSelectsTheFirst", 10, {start(0), wheel(+1, -1)}, stop_and_select(0), std::nullopt,
     false},
    {"WheelDownMovesOne", std::nullopt, {wheel(+1, 0)}, select_only(1), std::nullopt, false},
    {"WheelUpOnTheFirstStaysButStops", 10, {start(0), wheel(-1, 0)}, stop_and_select(0), std::nullopt, false},
    {"WheelDownOnTheLastStays", std::nullopt, {wheel(+1, 2)}, select_only(2), std::nullopt, false},
    // The close button.
    {"CloseCancels", 10, {start(0), close_request()}, STOP_AND_END, std::nullopt, false},
};
// clang-format on

class MenuBehaviour : public testing::TestWithParam<behaviour_case> {};

// Replays a row's events on one menu, then compares the last reaction, the outcome, the
// countdown's state and, where given, the label. The times come from the table, so no case waits
// or depends on the machine's speed.
TEST_P(MenuBehaviour, ReactsAsTheTableSays) {
    const behaviour_case& c = GetParam();
    menu_behaviour menu(THREE, c.timeout);
    menu_reaction last;
    std::optional<std::string> label;
    for (const event& e : c.events) {
        // Cleared for each event, so only the last one's reaction is compared. A start sets no
        // reaction and leaves NOTHING here.
        last = NOTHING;
        switch (e.kind) {
            case event_kind::start:
                label = menu.start(e.time);
                break;
            case event_kind::tick: {
                const menu_tick t = menu.tick(e.time);
                // A tick may bring no label, and then the earlier one is kept. With a time-out of
                // 0, the start shows "0s", the tick at 100.1 ends the menu, and "0s" is still the
                // label compared.
                if (t.label) label = t.label;
                if (t.end) last = END;
                break;
            }
            case event_kind::key:
                last = menu.key(e.key, e.selected_row);
                break;
            case event_kind::press:
                last = menu.press(e.value, e.time);
                break;
            case event_kind::wheel:
                last = menu.wheel(e.value, e.selected_row);
                break;
            case event_kind::close:
                last = menu.close();
                break;
        }
    }
    // A tick that ends the menu is reported as END above; the table names the outcome instead.
    if (c.events.back().kind == event_kind::tick) {
        // With a time-out of 10 started at 100, a tick at 109.95 must not end the menu, while
        // those at 110 and 125 must.
        EXPECT_EQ(last.end, c.outcome == menu_outcome(MENU_TIMEOUT));
    } else {
        EXPECT_EQ(last, c.last);
    }
    // Compared before the extra tick below, so that tick has no part in the outcome checked.
    EXPECT_EQ(menu.outcome(), c.outcome);
    // Whether the countdown still runs, as the window learns it: only then does a tick give a
    // label (one at the start's moment never ends it).
    double started = 0;
    // Cases without a start event keep 0 here. They have no time-out either, so the tick below
    // must give them no label.
    for (const event& e : c.events) {
        if (e.kind == event_kind::start) started = e.time;
    }
    EXPECT_EQ(menu.tick(started).label.has_value(), c.counting_down);
    if (c.label) {
        EXPECT_EQ(label, c.label);
    }
}

// GoogleTest builds the test's name from this text, so each name in the table must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, MenuBehaviour, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<behaviour_case>& info) {
                             return info.param.name;
                         });

// The line feed inside a choice becomes " | " for display only. A colour already written as "#"
// and digits passes through unchanged, while a name is looked up.
TEST(MenuText, ChoicesAreShownOnOneLine) {
    EXPECT_EQ(displayed_choice("baseq3\nQuake III Arena"), "baseq3 | Quake III Arena");
    EXPECT_EQ(countdown_label(0), "Time remaining: 0s");
    EXPECT_EQ(x11_colour("dark red"), "#8B0000");
    EXPECT_EQ(x11_colour("#123456"), "#123456");
}

}  // namespace
}  // namespace q3al
