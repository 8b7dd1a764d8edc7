// The menu window driven with real key, mouse and wheel events on Qt's offscreen platform.
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

#include <functional>

#include "textmenu/text_menu.h"

using q3al::menu_outcome;
using q3al::TextMenu;

namespace {

// The line feed parts name from description. A choice is returned as this whole text, not in the
// form the list shows.
const std::vector<std::string> THREE = {"baseq3\nQuake III Arena", "arena\nRocket Arena 3", "cpma\nChallenge ProMode"};

// The tests ask for 60 rows, more than a window 400 pixels high can show, so the list has to
// scroll.
std::vector<std::string> many(int count) {
    std::vector<std::string> choices;
    for (int i = 0; i < count; ++i) choices.push_back("mod" + std::to_string(i) + "\nDescription");
    return choices;
}

// Shows the menu and, once its window is up, runs `act` inside its event loop.
menu_outcome run(TextMenu& menu, const std::function<void()>& act) {
    // Queued before show() because show() blocks: the timer fires only once the menu's event loop
    // runs. Unless a countdown is to end the menu, act must do so itself by a key, a choice or a
    // close.
    QTimer::singleShot(0, [&] {
        QVERIFY(QTest::qWaitForWindowExposed(menu.root));
        act();
    });
    return menu.show();
}

// visualItemRect gives viewport coordinates, which is why the mouse events below go to the
// viewport and not to the list itself.
QPoint centre_of(TextMenu& menu, int row) { return menu.listbox->visualItemRect(menu.listbox->item(row)).center(); }

// Sends the release too, so that the next call is a new press and not part of a drag.
void press(TextMenu& menu, int row) {
    QTest::mousePress(menu.listbox->viewport(), Qt::LeftButton, Qt::NoModifier, centre_of(menu, row));
    QTest::mouseRelease(menu.listbox->viewport(), Qt::LeftButton, Qt::NoModifier, centre_of(menu, row));
}

// Delta counts eighths of a degree, so 120 is one usual notch; positive turns up, negative down.
// sendEvent returns after the event is handled, and the caller can check the selection at once.
void wheel(TextMenu& menu, int delta) {
    const QPoint at = menu.listbox->viewport()->rect().center();
    QWheelEvent event(at, menu.listbox->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(menu.listbox->viewport(), &event);
}

// Reads the selection, not the current row: Qt keeps the two apart, and a list can have a current
// row with nothing selected (-1 here).
int selected_row(TextMenu& menu) {
    const auto items = menu.listbox->selectedItems();
    return items.isEmpty() ? -1 : menu.listbox->row(items.front());
}

// Needs both a pending timeout and its visible row, so a countdown that has lost either one counts
// as stopped.
bool counting_down(TextMenu& menu) { return menu._timeout_id != nullptr && menu.timer_frame->isVisible(); }

}  // namespace

// Qt Test runs each private slot as one test, except cleanup, which it calls after each of them.
// The menus are locals of the tests, so by then they are destroyed, and a top-level window still
// present was left behind. An outcome is the chosen text, "errmenutimeout" when time runs out, or
// empty when cancelled.
class TextMenuTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

    // With 2.5 s to go the label reads 3s, then 2s and 1s; the menu ends at 2.5 s without showing
    // 0s.
    void countdown_shows_whole_seconds_and_times_out() {
        TextMenu menu(THREE, 500, 400, "Menu", "white", "dark blue", "white", "black", "black", "light gray", 2.5);
        QStringList shown;
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        // Runs every 10 ms inside the event loop of show() and keeps a text only if it differs
        // from the last one, so each label is listed once however often it is seen.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (menu.timer_label != nullptr && (shown.isEmpty() || shown.back() != menu.timer_label->text())) {
                shown << menu.timer_label->text();
            }
        });
        poll.start(10);
        const menu_outcome outcome = menu.show();
        QCOMPARE(outcome, menu_outcome("errmenutimeout"));
        QCOMPARE(shown, QStringList({"Time remaining: 3s", "Time remaining: 2s", "Time remaining: 1s"}));
        QVERIFY(clock.elapsed() >= 2500);
        // The 1.5 s above the time-out leave room for a slow machine.
        QVERIFY(clock.elapsed() < 4000);
    }

    void a_time_out_of_zero_ends_at_the_first_tick() {
        TextMenu menu(THREE, 500, 400, "Menu", "white", "dark blue", "white", "black", "black", "light gray", 0.0);
        QString first;
        // Reads the label while show() is running; once it has returned, the window is finished
        // with.
        QTimer::singleShot(0, [&] { first = menu.timer_label->text(); });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(menu.show(), menu_outcome("errmenutimeout"));
        QCOMPARE(first, QString("Time remaining: 0s"));
        QVERIFY(clock.elapsed() < 1000);
    }

    void the_window_as_built() {
        TextMenu menu(THREE, 500, 400, "Quake III Arena mod loader menu", "red", "black", "dark red", "black", "black",
                      "red", 10.0);
        run(menu, [&] {
            QCOMPARE(menu.root->windowTitle(), QString("Quake III Arena mod loader menu"));
            QCOMPARE(menu.root->minimumSize(), QSize(500, 400));
            // The line feed of the choice becomes " | ", which keeps each item on one row.
            QCOMPARE(menu.listbox->item(0)->text(), QString("baseq3 | Quake III Arena"));
            QCOMPARE(menu.listbox->item(1)->textAlignment(), int(Qt::AlignCenter));
            QCOMPARE(selected_row(menu), 0);
            // Checked beside the selection because the arrow keys move from the current row.
            QCOMPARE(menu.listbox->currentRow(), 0);
            QVERIFY(menu.listbox->hasFocus());
            QCOMPARE(menu.listbox->font().pointSize(), 14);
            QCOMPARE(menu.timer_label->font().pointSize(), 10);
            QCOMPARE(menu.timer_label->text(), QString("Time remaining: 10s"));
            QTest::keyClick(menu.listbox, Qt::Key_Escape);
        });
        // Names with a space become #RRGGBB: "dark red" is 139, 0, 0, in hex 8B, 00, 00.
        QCOMPARE(q3al::x11_colour("dark red"), std::string("#8B0000"));
        QCOMPARE(q3al::x11_colour("dark blue"), std::string("#00008B"));
        QCOMPARE(q3al::x11_colour("light gray"), std::string("#D3D3D3"));
    }

    void a_single_press_stops_the_countdown_and_return_chooses() {
        TextMenu menu(THREE, 500, 400, "Menu", "white", "dark blue", "white", "black", "black", "light gray", 10.0);
        const menu_outcome outcome = run(menu, [&] {
            const int list_height = menu.listbox->height();
            press(menu, 1);
            QVERIFY(!counting_down(menu));
            QCOMPARE(selected_row(menu), 1);
            // Hiding the countdown row changes the layout only when later events are handled, so
            // this retries instead of checking once.
            QTRY_VERIFY(menu.listbox->height() > list_height);  // the list grows into the row's place
            QTest::keyClick(menu.listbox, Qt::Key_Return);
        });
        QCOMPARE(outcome, menu_outcome("arena\nRocket Arena 3"));
    }

    void two_quick_presses_on_one_item_choose_it() {
        // The second press of a quick pair can arrive as a plain press or as a double-click event;
        // both must choose the item.
        for (const bool reported_as_double : {false, true}) {
            TextMenu menu(THREE);
            const menu_outcome outcome = run(menu, [&] {
                if (reported_as_double) {
                    // A press, then the second press as Qt reports it when it sees a double click.
                    press(menu, 2);
                    const QPoint at = centre_of(menu, 2);
                    // Built by hand so that exactly one double-click event follows the first press
                    // and release.
                    QMouseEvent second(QEvent::MouseButtonDblClick, at, menu.listbox->viewport()->mapToGlobal(at),
                                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(menu.listbox->viewport(), &second);
                } else {
                    press(menu, 2);
                    press(menu, 2);
                }
            });
            QCOMPARE(outcome, menu_outcome("cpma\nChallenge ProMode"));
        }
    }

    void presses_on_two_items_or_far_apart_choose_nothing() {
        TextMenu menu(THREE);
        const menu_outcome outcome = run(menu, [&] {
            press(menu, 0);
            // Quick enough to make a pair, but on another row: it moves the selection and chooses
            // nothing.
            press(menu, 1);
            QCOMPARE(selected_row(menu), 1);
            QTest::qWait(350);
            press(menu, 1);  // 0.3 s or more after the last press: selects again, a new window starts
            QCOMPARE(selected_row(menu), 1);
            QTest::qWait(350);
            press(menu, 2);
            QTest::qWait(350);
            QCOMPARE(selected_row(menu), 2);
            QTest::keyClick(menu.listbox, Qt::Key_Escape);
        });
        // Empty shows that Escape ended the menu and none of the four presses did.
        QCOMPARE(outcome, menu_outcome());
    }

    void a_press_below_the_last_item_counts_as_the_last() {
        TextMenu menu(THREE);
        run(menu, [&] {
            // Three pixels above the bottom edge, where three rows do not reach. Qt finds no item
            // at such a point, so the menu itself has to settle on the last row, 2.
            const QPoint below(menu.listbox->viewport()->width() / 2, menu.listbox->viewport()->height() - 3);
            QTest::mousePress(menu.listbox->viewport(), Qt::LeftButton, Qt::NoModifier, below);
            QCOMPARE(selected_row(menu), 2);
            QTest::keyClick(menu.listbox, Qt::Key_Escape);
        });
    }

    void escape_and_the_close_button_cancel() {
        TextMenu by_key(THREE, 500, 400, "Menu", "white", "dark blue", "white", "black", "black", "light gray", 10.0);
        QCOMPARE(run(by_key, [&] { QTest::keyClick(by_key.listbox, Qt::Key_Escape); }), menu_outcome());
        TextMenu by_close(THREE, 500, 400, "Menu", "white", "dark blue", "white", "black", "black", "light gray", 10.0);
        // close() sends the same close event as the window's own button.
        QCOMPARE(run(by_close, [&] { by_close.root->close(); }), menu_outcome());
    }

    void return_and_space_with_and_without_a_selection() {
        TextMenu menu(THREE);
        const menu_outcome outcome = run(menu, [&] {
            // Clears the selection but leaves row 0 current, so Return and Space must go by the
            // selection to do nothing here.
            menu.listbox->clearSelection();
            QTest::keyClick(menu.listbox, Qt::Key_Return);
            QTest::keyClick(menu.listbox, Qt::Key_Space);
            // Lets the event loop run, so that a close set off by either key would show in the
            // next check.
            QTest::qWait(50);
            QVERIFY(menu.root->isVisible());  // nothing happened
            // Moves on from the current row 0 although nothing is selected, and so selects row 1,
            // "arena".
            QTest::keyClick(menu.listbox, Qt::Key_Down);
            QTest::keyClick(menu.listbox, Qt::Key_Space, Qt::ShiftModifier);  // modifiers make no difference
        });
        QVERIFY(outcome.has_value());
        QCOMPARE(outcome->substr(0, 5), std::string("arena"));
    }

    // The selection goes none, 0, 0, 1, 2, 2: the sign of the delta gives the direction, its size
    // is ignored, and both ends hold.
    void the_wheel_moves_one_item_per_event_and_stops_the_countdown() {
        TextMenu menu(THREE, 500, 400, "Menu", "white", "dark blue", "white", "black", "black", "light gray", 10.0);
        run(menu, [&] {
            menu.listbox->clearSelection();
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
            // The current row must follow the wheel, or the next arrow key would start from an old
            // place.
            QCOMPARE(menu.listbox->currentRow(), 2);
            QTest::keyClick(menu.listbox, Qt::Key_Escape);
        });
    }

    void navigation_keys_stop_the_countdown_page_keys_keep_the_selection() {
        TextMenu menu(many(60), 500, 400, "Menu", "white", "dark blue", "white", "black", "black", "light gray", 10.0);
        run(menu, [&] {
            QTest::keyClick(menu.listbox, Qt::Key_End, Qt::ControlModifier);  // the list's own: no stop
            QCOMPARE(selected_row(menu), 59);
            // Still running after Ctrl+End, so the stop seen further down comes from Page Down.
            QVERIFY(counting_down(menu));
            QTest::keyClick(menu.listbox, Qt::Key_Home, Qt::ControlModifier);
            QCOMPARE(selected_row(menu), 0);
            const int top = menu.listbox->verticalScrollBar()->value();
            QTest::keyClick(menu.listbox, Qt::Key_PageDown);
            QVERIFY(!counting_down(menu));
            // Page Down scrolls the view only; a plain QListWidget would move its current item
            // along with it.
            QCOMPARE(selected_row(menu), 0);
            QVERIFY(menu.listbox->verticalScrollBar()->value() > top);
            QTest::keyClick(menu.listbox, Qt::Key_PageUp);
            QCOMPARE(menu.listbox->verticalScrollBar()->value(), top);
            // Goes on from the selected row 0, not from whatever the paging brought into view.
            QTest::keyClick(menu.listbox, Qt::Key_Down);
            QCOMPARE(selected_row(menu), 1);
            QTest::keyClick(menu.listbox, Qt::Key_Up);
            QCOMPARE(selected_row(menu), 0);
            QTest::keyClick(menu.listbox, Qt::Key_Escape);
        });
    }

    void up_and_down_bring_the_selection_into_view() {
        TextMenu menu(many(60));
        run(menu, [&] {
            for (int i = 0; i < 40; ++i) QTest::keyClick(menu.listbox, Qt::Key_Down);
            QCOMPARE(selected_row(menu), 40);
            // Forty steps from row 0 reach row 40, far below the first view. Intersecting is
            // enough: the row may be cut off at the edge.
            QVERIFY(menu.listbox->viewport()->rect().intersects(menu.listbox->visualItemRect(menu.listbox->item(40))));
            QTest::keyClick(menu.listbox, Qt::Key_Escape);
        });
    }

    void letters_and_the_scroll_bar_change_nothing() {
        TextMenu menu(many(60), 500, 400, "Menu", "white", "dark blue", "white", "black", "black", "light gray", 10.0);
        run(menu, [&] {
            // A plain QListWidget jumps to the item whose text starts with the typed letters; here
            // "mod5" must leave row 0 selected.
            QTest::keyClicks(menu.listbox, "mod5");
            QScrollBar* bar = menu.listbox->verticalScrollBar();
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, bar->height() - 5));
            // A drag of the bar from 20 down to 60 pixels. It may scroll the view, but it counts
            // neither as a choice nor as a reason to stop the countdown.
            QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, 20));
            QTest::mouseMove(bar, QPoint(bar->width() / 2, 60));
            QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, 60));
            QVERIFY(counting_down(menu));
            QCOMPARE(selected_row(menu), 0);
            QTest::keyClick(menu.listbox, Qt::Key_Escape);
        });
    }
};

// Supplies main with the QApplication that widgets need, then runs the slots. The .moc include
// after it is required because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TextMenuTest)
#include "text_menu_test.moc"
