// The menu window driven with real key, mouse and wheel events on Qt's offscreen platform.
#include "menu/text_menu.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>
#include <functional>

#include "menu/menu_window_qt.h"

using q3al::menu_outcome;
using q3al::qt_menu_window;
using q3al::TextMenu;

namespace {

// The outcome of a choice is the whole string with its line feed, while the list shows it on one
// line.
const std::vector<std::string> THREE = {"baseq3\nQuake III Arena", "arena\nRocket Arena 3",
                                        "cpma\nChallenge ProMode"};

// Makes lists longer than the window, for the tests that need something to scroll.
std::vector<std::string> many(int count) {
    std::vector<std::string> choices;
    for (int i = 0; i < count; ++i) choices.push_back("mod" + std::to_string(i) + "\nDescription");
    return choices;
}

// The window of a menu while it is shown.
qt_menu_window& window_of(TextMenu& menu) { return static_cast<qt_menu_window&>(*menu.window); }

// Shows the menu and, once its window is up, runs `act` inside its event loop.
menu_outcome run(TextMenu& menu, const std::function<void()>& act) {
    // Queued before show(), which blocks in its own event loop, so the timer fires once that loop
    // runs. Capturing by reference is sound because run() does not return before show() does.
    // `act` has to bring the menu to its end, usually with Escape or Return as its last step;
    // without a time-out nothing else would.
    QTimer::singleShot(0, [&] {
        QVERIFY(QTest::qWaitForWindowExposed(window_of(menu).root));
        act();
    });
    return menu.show();
}

// In the viewport's coordinates, the ones its mouse events use.
QPoint centre_of(TextMenu& menu, int row) {
    return window_of(menu).listbox->visualItemRect(window_of(menu).listbox->item(row)).center();
}

// Sent to the viewport, because a Qt item view takes its mouse events there and not on the list
// widget itself. The release makes each press a complete click.
void press(TextMenu& menu, int row) {
    QTest::mousePress(window_of(menu).listbox->viewport(), Qt::LeftButton, Qt::NoModifier,
                      centre_of(menu, row));
    QTest::mouseRelease(window_of(menu).listbox->viewport(), Qt::LeftButton, Qt::NoModifier,
                        centre_of(menu, row));
}

// The delta is in Qt's unit, where 120 is one notch of a usual wheel; a negative one turns down
// the list. sendEvent delivers at once, so the caller can check the result on its next line.
void wheel(TextMenu& menu, int delta) {
    const QPoint at = window_of(menu).listbox->viewport()->rect().center();
    QWheelEvent event(at, window_of(menu).listbox->viewport()->mapToGlobal(at), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window_of(menu).listbox->viewport(), &event);
}

// Reads the selection and not the current row: after clearSelection() the list has no selection
// but still has a current row. As in menu_behaviour, -1 stands for none.
int selected_row(TextMenu& menu) {
    const auto items = window_of(menu).listbox->selectedItems();
    return items.isEmpty() ? -1 : window_of(menu).listbox->row(items.front());
}

// Both parts are needed. A menu without a time-out keeps its row visible but has no timer, so the
// row alone proves nothing.
bool counting_down(TextMenu& menu) {
    return menu._timeout_id.has_value() && window_of(menu).timer_frame->isVisible();
}

}  // namespace

// Qt Test runs each private slot as a test, except cleanup. Most build a menu, hand run() a
// function that sends events and checks the window from inside the menu's loop, and then compare
// the outcome that show() returned.
class TextMenuTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this after every test function. The test's menus are destroyed by then, so a
    // top-level window still alive was left behind by one of them and fails the test.
    void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

    // The menu's clock moves a quarter of a second at each of its ticks: the labels and the end
    // come at the menu's own times, not after a real countdown.
    void countdown_shows_whole_seconds_and_times_out() {
        // The poll below fires about four times per menu tick, so the clock gains about a second
        // between ticks. Rounded up, 2.5 s left shows 3, then 1.5 shows 2 and 0.5 shows 1, and the
        // next tick is past the end.
        TextMenu menu({.choices = THREE, .timeout = 2.5});
        double now = 100.0;
        menu.clock = [&now] { return now; };
        QStringList shown;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The poll starts before show(), so the window may not exist yet. The clock stands
            // still until it does.
            if (!menu.window) return;
            // Only a changed text is added, so the many polls between two labels leave one entry
            // each.
            if (shown.isEmpty() || shown.back() != window_of(menu).timer_label->text()) {
                shown << window_of(menu).timer_label->text();
            }
            now += 0.25;
        });
        poll.start(q3al::MENU_TICK_MS / 4);
        const menu_outcome outcome = menu.show();
        // A time-out comes back in the same type as a choice, as this fixed text; a cancelled menu
        // gives an empty outcome instead.
        QCOMPARE(outcome, menu_outcome("errmenutimeout"));
        QCOMPARE(shown,
                 QStringList({"Time remaining: 3s", "Time remaining: 2s", "Time remaining: 1s"}));
        // The labels alone would not show a menu that ended too early during its last second.
        QVERIFY(now - 100.0 >= 2.5);
    }

    void a_time_out_of_zero_ends_at_the_first_tick() {
        TextMenu menu({.choices = THREE, .timeout = 0.0});
        menu.clock = [] { return 100.0; };  // the clock stands still: the first tick ends it
        QString first;
        // Uses show() directly and not run(): waiting for the window to be exposed handles events,
        // and the first tick could end the menu before the label is read.
        QTimer::singleShot(0, [&] { first = window_of(menu).timer_label->text(); });
        QCOMPARE(menu.show(), menu_outcome("errmenutimeout"));
        QCOMPARE(first, QString("Time remaining: 0s"));
    }

    void the_window_as_built() {
        TextMenu menu({.choices = THREE,
                       .title = "Quake III Arena mod loader menu",
                       .border_fg = "red",
                       .border_bg = "black",
                       .inside_fg = "dark red",
                       .inside_bg = "black",
                       .selected_fg = "black",
                       .selected_bg = "red",
                       .timeout = 10.0});
        // Everything is checked before Escape, while the window is still up.
        run(menu, [&] {
            QCOMPARE(window_of(menu).root->windowTitle(),
                     QString("Quake III Arena mod loader menu"));
            QCOMPARE(window_of(menu).root->minimumSize(), QSize(500, 400));
            QCOMPARE(window_of(menu).listbox->item(0)->text(), QString("baseq3 | Quake III Arena"));
            QCOMPARE(window_of(menu).listbox->item(1)->textAlignment(), int(Qt::AlignCenter));
            QCOMPARE(selected_row(menu), 0);
            // Selection and current row are separate in Qt. Arrow keys move from the current row,
            // so both must start on the first item.
            QCOMPARE(window_of(menu).listbox->currentRow(), 0);
            // Without the focus, keys typed by a user would not reach the list until it was
            // clicked.
            QVERIFY(window_of(menu).listbox->hasFocus());
            QCOMPARE(window_of(menu).listbox->font().pointSize(), 14);
            QCOMPARE(window_of(menu).timer_label->font().pointSize(), 10);
            // Time left is rounded up, so this still reads 10 although a moment has passed since
            // the start.
            QCOMPARE(window_of(menu).timer_label->text(), QString("Time remaining: 10s"));
            QTest::keyClick(window_of(menu).listbox, Qt::Key_Escape);
        });
        QCOMPARE(q3al::x11_colour("dark red"), std::string("#8B0000"));
        QCOMPARE(q3al::x11_colour("dark blue"), std::string("#00008B"));
        QCOMPARE(q3al::x11_colour("light gray"), std::string("#D3D3D3"));
    }

    // A request that names only the choices: the title "Menu" and 500 x 400, and without a
    // time-out the countdown row stays, empty, whatever is pressed, turned or typed.
    void without_a_time_out_the_row_stays_empty() {
        TextMenu menu({.choices = THREE});
        const menu_outcome outcome = run(menu, [&] {
            qt_menu_window& window = window_of(menu);
            QCOMPARE(window.root->windowTitle(), QString("Menu"));
            QCOMPARE(window.root->minimumSize(), QSize(500, 400));
            QVERIFY(!menu._timeout_id);
            // The press selects row 1, the wheel moves to row 2, and Page Down scrolls without
            // moving the selection, so Return chooses the third item.
            press(menu, 1);
            wheel(menu, -120);
            QTest::keyClick(window.listbox, Qt::Key_PageDown);
            // Stopping a countdown hides this row; with no countdown to stop, the same events must
            // leave it in place.
            QVERIFY(window.timer_frame->isVisible());
            QCOMPARE(window.timer_label->text(), QString());
            QCOMPARE(selected_row(menu), 2);
            QTest::keyClick(window.listbox, Qt::Key_Return);
        });
        QCOMPARE(outcome, menu_outcome("cpma\nChallenge ProMode"));
    }

    void a_single_press_stops_the_countdown_and_return_chooses() {
        TextMenu menu({.choices = THREE, .timeout = 10.0});
        const menu_outcome outcome = run(menu, [&] {
            // Taken while the countdown row still uses its share of the window, to compare with
            // the height after the row is gone.
            const int list_height = window_of(menu).listbox->height();
            press(menu, 1);
            QVERIFY(!counting_down(menu));
            QCOMPARE(selected_row(menu), 1);
            // Retried for a while, because Qt lays the window out again only when its event loop
            // runs.
            QTRY_VERIFY(window_of(menu).listbox->height() >
                        list_height);  // the list grows into the row's place
            QTest::keyClick(window_of(menu).listbox, Qt::Key_Return);
        });
        QCOMPARE(outcome, menu_outcome("arena\nRocket Arena 3"));
    }

    void two_quick_presses_on_one_item_choose_it() {
        // For a quick second press Qt may send a double-click event in place of a plain press.
        // Both forms must choose the item, so each gets a menu of its own.
        for (const bool reported_as_double : {false, true}) {
            TextMenu menu({.choices = THREE});
            const menu_outcome outcome = run(menu, [&] {
                if (reported_as_double) {
                    // A press, then the second press as Qt reports it when it sees a double click.
                    press(menu, 2);
                    const QPoint at = centre_of(menu, 2);
                    QMouseEvent second(QEvent::MouseButtonDblClick, at,
                                       window_of(menu).listbox->viewport()->mapToGlobal(at),
                                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(window_of(menu).listbox->viewport(), &second);
                } else {
                    // This test keeps the menu's own clock, so the two presses must arrive less
                    // than 0.3 s apart. Being sent back to back, they do.
                    press(menu, 2);
                    press(menu, 2);
                }
            });
            QCOMPARE(outcome, menu_outcome("cpma\nChallenge ProMode"));
        }
    }

    void presses_on_two_items_or_far_apart_choose_nothing() {
        TextMenu menu({.choices = THREE});
        // The clock moves only where the test moves it. The first two presses share the time
        // 100.0, so only their different items keep them from choosing.
        double now = 100.0;
        menu.clock = [&now] { return now; };
        const menu_outcome outcome = run(menu, [&] {
            press(menu, 0);
            press(menu, 1);
            QCOMPARE(selected_row(menu), 1);
            // Now 0.35 s after the last press, past the 0.3 s limit, so the same item is selected
            // again and not chosen.
            now += 0.35;
            press(menu,
                  1);  // 0.3 s or more after the last press: selects again, a new window starts
            QCOMPARE(selected_row(menu), 1);
            now += 0.35;
            press(menu, 2);
            now += 0.35;
            QCOMPARE(selected_row(menu), 2);
            QTest::keyClick(window_of(menu).listbox, Qt::Key_Escape);
        });
        // Empty: Escape ended the menu, and none of the four presses had chosen an item before it.
        QCOMPARE(outcome, menu_outcome());
    }

    void a_press_below_the_last_item_counts_as_the_last() {
        TextMenu menu({.choices = THREE});
        run(menu, [&] {
            // Three rows do not fill the list, so a point 3 pixels above the viewport's lower edge
            // lies under the last item.
            const QPoint below(window_of(menu).listbox->viewport()->width() / 2,
                               window_of(menu).listbox->viewport()->height() - 3);
            // Only a press, without its release: the selection must already have changed when the
            // button goes down.
            QTest::mousePress(window_of(menu).listbox->viewport(), Qt::LeftButton, Qt::NoModifier,
                              below);
            QCOMPARE(selected_row(menu), 2);
            QTest::keyClick(window_of(menu).listbox, Qt::Key_Escape);
        });
    }

    // Both ways out give the empty outcome, so a caller cannot tell Escape from the close button.
    void escape_and_the_close_button_cancel() {
        TextMenu by_key({.choices = THREE, .timeout = 10.0});
        QCOMPARE(run(by_key, [&] { QTest::keyClick(window_of(by_key).listbox, Qt::Key_Escape); }),
                 menu_outcome());
        TextMenu by_close({.choices = THREE, .timeout = 10.0});
        QCOMPARE(run(by_close, [&] { window_of(by_close).root->close(); }), menu_outcome());
    }

    void return_and_space_with_and_without_a_selection() {
        TextMenu menu({.choices = THREE});
        const menu_outcome outcome = run(menu, [&] {
            // Clears the selection but leaves the current row at 0. Return and space must go by
            // the selection, or they would choose the first item here.
            window_of(menu).listbox->clearSelection();
            QTest::keyClick(window_of(menu).listbox, Qt::Key_Return);
            QTest::keyClick(window_of(menu).listbox, Qt::Key_Space);
            QCoreApplication::processEvents();  // what the keys posted is handled
            QVERIFY(window_of(menu).root->isVisible());  // nothing happened
            // Down moves from the current row, still 0, to row 1, so the space that follows
            // chooses "arena".
            QTest::keyClick(window_of(menu).listbox, Qt::Key_Down);
            QTest::keyClick(window_of(menu).listbox, Qt::Key_Space,
                            Qt::ShiftModifier);  // modifiers make no difference
        });
        // Checked first, because the next line reads through the outcome and an empty one has
        // nothing to read.
        QVERIFY(outcome.has_value());
        QCOMPARE(outcome->substr(0, 5), std::string("arena"));
    }

    void the_wheel_moves_one_item_per_event_and_stops_the_countdown() {
        TextMenu menu({.choices = THREE, .timeout = 10.0});
        run(menu, [&] {
            window_of(menu).listbox->clearSelection();
            wheel(menu, -120);  // nothing selected: the first item, without moving
            QCOMPARE(selected_row(menu), 0);
            QVERIFY(!counting_down(menu));
            wheel(menu, 120);  // up on the first item stays
            QCOMPARE(selected_row(menu), 0);
            wheel(menu, -360);  // one item whatever the turn
            QCOMPARE(selected_row(menu), 1);
            wheel(menu, -120);
            wheel(menu, -120);  // down on the last item stays
            QCOMPARE(selected_row(menu), 2);
            // The wheel must move the current row along with the selection; otherwise the next
            // arrow key would start from an old place.
            QCOMPARE(window_of(menu).listbox->currentRow(), 2);
            QTest::keyClick(window_of(menu).listbox, Qt::Key_Escape);
        });
    }

    void navigation_keys_stop_the_countdown_page_keys_keep_the_selection() {
        TextMenu menu({.choices = many(60), .timeout = 10.0});
        run(menu, [&] {
            QTest::keyClick(window_of(menu).listbox, Qt::Key_End,
                            Qt::ControlModifier);  // the list's own: no stop
            QCOMPARE(selected_row(menu), 59);
            QVERIFY(counting_down(menu));
            // Back to the first item, again without stopping the countdown, so that the Page Down
            // below is the key that stops it.
            QTest::keyClick(window_of(menu).listbox, Qt::Key_Home, Qt::ControlModifier);
            QCOMPARE(selected_row(menu), 0);
            const int top = window_of(menu).listbox->verticalScrollBar()->value();
            QTest::keyClick(window_of(menu).listbox, Qt::Key_PageDown);
            QVERIFY(!counting_down(menu));
            QCOMPARE(selected_row(menu), 0);
            // The view has moved although row 0 is still selected, which sets the page keys apart
            // from the arrows.
            QVERIFY(window_of(menu).listbox->verticalScrollBar()->value() > top);
            QTest::keyClick(window_of(menu).listbox, Qt::Key_PageUp);
            QCOMPARE(window_of(menu).listbox->verticalScrollBar()->value(), top);
            // Reaching row 1 shows that the page keys left the current row at 0 too, and not only
            // the selection.
            QTest::keyClick(window_of(menu).listbox, Qt::Key_Down);
            QCOMPARE(selected_row(menu), 1);
            QTest::keyClick(window_of(menu).listbox, Qt::Key_Up);
            QCOMPARE(selected_row(menu), 0);
            QTest::keyClick(window_of(menu).listbox, Qt::Key_Escape);
        });
    }

    void up_and_down_bring_the_selection_into_view() {
        TextMenu menu({.choices = many(60)});
        run(menu, [&] {
            // Starting on row 0, forty steps reach row 40, well below the rows visible at first.
            for (int i = 0; i < 40; ++i) QTest::keyClick(window_of(menu).listbox, Qt::Key_Down);
            QCOMPARE(selected_row(menu), 40);
            // Both rectangles are in viewport coordinates. Meeting at all is enough, so a row
            // shown only in part passes.
            QVERIFY(window_of(menu).listbox->viewport()->rect().intersects(
                window_of(menu).listbox->visualItemRect(window_of(menu).listbox->item(40))));
            QTest::keyClick(window_of(menu).listbox, Qt::Key_Escape);
        });
    }

    void letters_and_the_scroll_bar_change_nothing() {
        TextMenu menu({.choices = many(60), .timeout = 10.0});
        run(menu, [&] {
            // A Qt list normally jumps to the item that starts with the typed letters. Here "mod5"
            // must leave row 0 selected.
            QTest::keyClicks(window_of(menu).listbox, "mod5");
            QScrollBar* bar = window_of(menu).listbox->verticalScrollBar();
            // A click near the bar's lower end, then a drag along it: they may scroll the list,
            // but they are not presses on an item and must neither select nor stop the countdown.
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                              QPoint(bar->width() / 2, bar->height() - 5));
            QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, 20));
            QTest::mouseMove(bar, QPoint(bar->width() / 2, 60));
            QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, 60));
            QVERIFY(counting_down(menu));
            QCOMPARE(selected_row(menu), 0);
            QTest::keyClick(window_of(menu).listbox, Qt::Key_Escape);
        });
    }
};

// Supplies main() with a QApplication and runs the slots above. The include after it is needed
// because a Q_OBJECT class defined in a .cpp file has its generated code compiled into that same
// file.
QTEST_MAIN(TextMenuTest)
#include "text_menu_test.moc"
