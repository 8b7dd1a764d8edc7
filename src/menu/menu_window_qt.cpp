/*
 * Builds the menu's widgets once, in the constructor, and from then on translates Qt's events into
 * calls on TextMenu's handlers. A filter on the application passes what it sees to _filter, which
 * drops whatever lies outside root's widget tree and decides whether Qt may deliver the rest. The
 * remaining methods are the way back, by which the menu selects, scrolls, changes the countdown or
 * ends. run() blocks in a local event loop until end() quits it, and the destructor takes the
 * widgets down.
 */
#include "menu/menu_window_qt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <map>

#include "menu/text_menu.h"

namespace q3al {

namespace {

// The explicit length keeps text after an embedded zero byte, which a plain C string conversion
// would cut off.
QString text_of(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Keys missing from the table come out as `other`. That includes the keypad's Enter, which Qt
// reports as Key_Enter and not as Key_Return.
menu_key key_of(int key) {
    static const std::map<int, menu_key> keys = {
        {Qt::Key_Return, menu_key::Return}, {Qt::Key_Space, menu_key::space},
        {Qt::Key_Escape, menu_key::Escape}, {Qt::Key_Up, menu_key::Up},
        {Qt::Key_Down, menu_key::Down},     {Qt::Key_PageUp, menu_key::Prior},
        {Qt::Key_PageDown, menu_key::Next},
    };
    const auto found = keys.find(key);
    return found == keys.end() ? menu_key::other : found->second;
}

}  // namespace

std::unique_ptr<menu_window> open_menu_window(const menu_request& request, TextMenu& menu) {
    return std::make_unique<qt_menu_window>(request, menu);
}

// Hands the window's events to the menu: presses on the list, any key, the wheel, the close
// button. Installed on the application, so that it sees every event of the window's widgets. The
// countdown's ticks are its timers.
class qt_menu_window::events : public QObject {
  public:
    explicit events(qt_menu_window& window) : window_(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        return window_._filter(watched, event);
    }

  protected:
    void timerEvent(QTimerEvent* event) override { window_._tick(event->timerId()); }

  private:
    qt_menu_window& window_;
};

// A QApplication must exist before this runs: the widgets need one, and instance() is dereferenced
// for the filter. The filter goes in after the widgets are built, so nothing that happens during
// their construction reaches the menu.
qt_menu_window::qt_menu_window(const menu_request& request, TextMenu& menu) : menu_(menu) {
    _create_gui(request);
    events_ = std::make_unique<events>(*this);
    QCoreApplication::instance()->installEventFilter(events_.get());
    loop_ = std::make_unique<QEventLoop>();
}

// The filter goes first, so that events sent while the widgets are destroyed no longer reach the
// menu. Deleting root deletes its whole tree, the list and the countdown row included, which is
// why the other pointers are only cleared. The application must still exist here.
qt_menu_window::~qt_menu_window() {
    QCoreApplication::instance()->removeEventFilter(events_.get());
    delete root;
    root = nullptr;
    listbox = nullptr;
    timer_frame = nullptr;
    timer_label = nullptr;
    events_.reset();  // its timers with it
    loop_.reset();
}

void qt_menu_window::_create_gui(const menu_request& request) {
    const QString window_bg = text_of(x11_colour(request.border_bg));
    const QString list_bg = text_of(x11_colour(request.inside_bg));
    const int width = request.width;
    const int height = request.height;

    root = new QWidget;
    root->setWindowTitle(text_of(request.title));
    root->setObjectName("root");
    // The selectors go by object name, so they must match the names given to the frames. They also
    // keep these backgrounds from spreading to the child widgets.
    root->setStyleSheet(
        QStringLiteral("QWidget#root, QFrame#outer, QFrame#timer_frame { background: %1; }"
                       "QFrame#list_frame { background: %2; }")
            .arg(window_bg, list_bg));
    root->resize(width, height);
    root->setMinimumSize(width, height);
    // Centres the window on the whole primary screen: 500 by 400 on 1920 by 1080 puts the corner
    // at 960 - 250 = 710 and 540 - 200 = 340.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->size();
        root->move(size.width() / 2 - width / 2, size.height() / 2 - height / 2);
    }

    auto* root_layout = new QVBoxLayout(root);
    root_layout->setContentsMargins(0, 0, 0, 0);
    auto* outer = new QFrame;
    outer->setObjectName("outer");
    root_layout->addWidget(outer);
    auto* outer_layout = new QVBoxLayout(outer);
    outer_layout->setContentsMargins(10, 10, 10, 10);
    outer_layout->setSpacing(0);

    auto* list_frame = new QFrame;
    list_frame->setObjectName("list_frame");
    // The stretch of 1 gives the list all the spare height; the countdown row has none and keeps
    // its natural height.
    outer_layout->addWidget(list_frame, 1);
    auto* list_layout = new QHBoxLayout(list_frame);
    list_layout->setContentsMargins(5 + 5, 5 + 5, 5 + 5, 5);

    listbox = new QListWidget;
    listbox->setSelectionMode(QAbstractItemView::SingleSelection);
    listbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    listbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The border has the list's own background colour, so gaining the focus shows no frame and
    // only moves the contents in by two pixels.
    listbox->setStyleSheet(
        QStringLiteral(
            "QListWidget { background: %1; color: %2; border: 2px solid %1; outline: 0; }"
            "QListWidget:focus { border: 4px solid %1; }"
            "QListWidget::item:selected { background: %3; color: %4; }")
            .arg(list_bg, text_of(x11_colour(request.inside_fg)),
                 text_of(x11_colour(request.selected_bg)),
                 text_of(x11_colour(request.selected_fg))));
    QFont list_font = listbox->font();
    list_font.setPointSize(14);
    listbox->setFont(list_font);
    for (const std::string& choice : request.choices) {
        // Giving the list as parent appends the item to it and makes the list its owner. Rows
        // therefore follow the order of request.choices, and a row number serves as an index into
        // them; only the shown text differs from the choice.
        auto* item = new QListWidgetItem(text_of(displayed_choice(choice)), listbox);
        item->setTextAlignment(Qt::AlignCenter);
    }
    list_layout->addWidget(listbox);

    timer_frame = new QFrame;
    timer_frame->setObjectName("timer_frame");
    outer_layout->addWidget(timer_frame);
    auto* timer_layout = new QHBoxLayout(timer_frame);
    timer_layout->setContentsMargins(5, 0, 5, 5);
    timer_label = new QLabel;
    timer_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    timer_label->setStyleSheet(QStringLiteral("color: %1; background: %2;")
                                   .arg(text_of(x11_colour(request.border_fg)), window_bg));
    QFont label_font = timer_label->font();
    label_font.setPointSize(10);
    timer_label->setFont(label_font);
    timer_layout->addWidget(timer_label);
    timer_layout->addStretch(1);

    // With no choices nothing is selected, and selected_row() answers -1.
    if (!request.choices.empty()) select(0);
    listbox->setFocus();
}

void qt_menu_window::show() {
    root->show();
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
        root->raise();
        root->activateWindow();
    }
}

// A quit() before exec() has started is lost, so end() has to come from an event handled inside
// this loop.
void qt_menu_window::run() { loop_->exec(); }

void qt_menu_window::end() { loop_->quit(); }

void qt_menu_window::set_countdown(const std::string& label) {
    timer_label->setText(text_of(label));
}

void qt_menu_window::remove_countdown() {
    // The row leaves the layout and the list grows into its place.
    timer_frame->parentWidget()->layout()->removeWidget(timer_frame);
    // Leaving the layout does not hide the frame: it is still a child of the outer frame and would
    // stay painted at its old place. As a child it is also still deleted with root, and its label
    // remains valid until then.
    timer_frame->hide();
}

// The timer belongs to events_, which gets it back in timerEvent under the id returned here.
int qt_menu_window::start_tick(int milliseconds) { return events_->startTimer(milliseconds); }

void qt_menu_window::stop_tick(int id) { events_->killTimer(id); }

// The timer is stopped before the menu is told, so if _update_timer asks for another tick, only
// the new one is pending.
void qt_menu_window::_tick(int id) {
    events_->killTimer(id);  // Qt's timers repeat; a tick comes once
    menu_._update_timer();
}

// `y` is measured in the list's viewport, as mouse events there give it. Only the height counts:
// the probe is made at the middle of the width, wherever the pointer was.
int qt_menu_window::item_at(int y) const {
    const int count = listbox->count();
    if (count == 0) return -1;
    const QModelIndex index = listbox->indexAt(QPoint(listbox->viewport()->width() / 2, y));
    if (index.isValid()) return index.row();
    // Between or below the items: the nearest one by height, the last one below them all.
    int nearest = count - 1;
    // -1 means that no row has been measured yet; real distances are 0 or more.
    int best = -1;
    for (int row = 0; row < count; ++row) {
        const QRect rect = listbox->visualItemRect(listbox->item(row));
        const int distance =
            y < rect.top() ? rect.top() - y : (y > rect.bottom() ? y - rect.bottom() : 0);
        // With rows at 0 to 19 and 25 to 44, y = 21 is 2 from the first and 4 from the second, so
        // row 0 wins. At y = 22 both are 3 away, and the strict comparison keeps the earlier row.
        if (best < 0 || distance < best) {
            best = distance;
            nearest = row;
        }
    }
    const QRect last = listbox->visualItemRect(listbox->item(count - 1));
    return y > last.bottom() ? count - 1 : nearest;
}

// The list is in single selection mode, so the first selected item is the only one.
int qt_menu_window::selected_row() const {
    const auto chosen = listbox->selectedItems();
    return chosen.isEmpty() ? -1 : listbox->row(chosen.front());
}

void qt_menu_window::select(int row) {
    // Selecting makes the item current; the list must not scroll for it (the wheel does not bring
    // the new item into view).
    listbox->clearSelection();
    const bool scrolls = listbox->hasAutoScroll();
    listbox->setAutoScroll(false);
    listbox->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    // The former setting is put back so that the list still scrolls when its own key handling
    // moves the current item.
    listbox->setAutoScroll(scrolls);
}

// The scroll bar does the paging with its own page step and stops at either end; the current item
// is not touched.
void qt_menu_window::page(int direction) {
    listbox->verticalScrollBar()->triggerAction(direction < 0 ? QAbstractSlider::SliderPageStepSub
                                                              : QAbstractSlider::SliderPageStepAdd);
}

// Climbs the parents, starting with the object itself. The native window object that Qt keeps
// behind root is not among root's children, so an event that passes through it first is not taken
// for a second one.
bool qt_menu_window::_belongs_to_window(QObject* object) const {
    for (; object != nullptr; object = object->parent()) {
        if (object == root) return true;
    }
    return false;
}

// Returning true swallows the event; false lets Qt deliver it as usual.
bool qt_menu_window::_filter(QObject* watched, QEvent* event) {
    if (root == nullptr || !_belongs_to_window(watched)) return false;
    const QEvent::Type type = event->type();
    switch (type) {
        // Qt reports the second of two quick presses as a double click in place of a press, so
        // both types must be handled or that press would be missed.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Presses on the scroll bar arrive at another widget than the viewport and keep their
            // normal effect.
            if (watched != listbox->viewport() || mouse->button() != Qt::LeftButton) return false;
            const int y = static_cast<int>(mouse->position().y());
            if (type == QEvent::MouseButtonPress) {
                menu_._on_single_click(y);
            } else {
                menu_._on_double_click(y);
            }
            return true;
        }
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            // The list's own dragging would move the selection; the menu's presses do that.
            return watched == listbox->viewport();
        case QEvent::KeyPress: {
            // A key that a widget passes on to its parent comes by again: it is handled where it
            // arrives first, at the widget with the keyboard focus.
            QWidget* focus = QApplication::focusWidget();
            if (watched != (focus != nullptr ? focus : root)) return false;
            const auto* key = static_cast<QKeyEvent*>(event);
            // What the menu does not take goes on to the list unless it would type something: "a"
            // is swallowed here, while Control+Home carries no text and passes.
            if (menu_._on_key_press(key_of(key->key()))) return true;
            // Typed text neither chooses nor stops the countdown, nor searches the list.
            return !key->text().isEmpty() && key->text().front().isPrint();
        }
        case QEvent::Wheel: {
            // Likewise the wheel, at the widget under the pointer.
            const auto* wheel = static_cast<QWheelEvent*>(event);
            QWidget* under = root->childAt(root->mapFromGlobal(wheel->globalPosition().toPoint()));
            if (watched != (under != nullptr ? under : root)) return false;
            // Qt hands X11's pointer buttons 4 and 5 over as wheel turns.
            menu_._on_mousewheel_linux(wheel->angleDelta().y() > 0 ? -1 : +1);
            return false;  // the list's own wheel scrolling happens as well
        }
        // Ignoring the event and withholding it from root keeps Qt from closing the window itself;
        // the menu decides what the request means, and the widgets live until the destructor.
        case QEvent::Close:
            if (watched != root) return false;
            menu_._on_window_close();
            event->ignore();
            return true;
        default:
            return false;
    }
}

}  // namespace q3al
