/*
 * Shows a modal list window in Qt: show() builds the widgets, runs a local event loop and hands
 * back the outcome. Input comes in through a filter on the whole application; _filter sorts it to
 * the _on_ handlers, which turn it into rows, keys and directions, ask behaviour_ for a reaction
 * and give that to _apply, which changes the window. Beside this runs the countdown, a single-shot
 * timer that _update_timer restarts as long as there is a label to show. The widgets, behaviour_
 * and loop_ exist only during show(), so the input handlers must not be called outside it.
 */
#include "textmenu/text_menu.h"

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
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <map>

#include "textmenu/qt_application.h"

namespace q3al {

namespace {

// Passing the size keeps text that follows an embedded zero byte. Bytes that are not valid UTF-8
// become replacement characters instead of raising an error.
QString text_of(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// Hands the window's events to the menu: presses on the list, any key, the wheel, the close
// button. Installed on the application, so that it sees every event of the window's widgets.
class TextMenu::event_filter : public QObject {
public:
    explicit event_filter(TextMenu& menu) : menu_(menu) {}
    bool eventFilter(QObject* watched, QEvent* event) override { return menu_._filter(watched, event); }

private:
    // Not owned. show() removes and destroys the filter before it returns, so the menu outlives
    // it.
    TextMenu& menu_;
};

// Only stores the settings and makes no Qt object, so a menu can be constructed before any
// QApplication exists.
TextMenu::TextMenu(std::vector<std::string> choices_, int width_, int height_, std::string title_,
                   std::string border_fg_, std::string border_bg_, std::string inside_fg_, std::string inside_bg_,
                   std::string selected_fg_, std::string selected_bg_, std::optional<double> timeout_)
    : choices(std::move(choices_)),
      width(width_),
      height(height_),
      title(std::move(title_)),
      border_fg(std::move(border_fg_)),
      border_bg(std::move(border_bg_)),
      inside_fg(std::move(inside_fg_)),
      inside_bg(std::move(inside_bg_)),
      selected_fg(std::move(selected_fg_)),
      selected_bg(std::move(selected_bg_)),
      timeout(timeout_) {}

// Defined here because filter_ can only be destroyed where event_filter is a complete type.
TextMenu::~TextMenu() = default;

// Builds the widgets without showing them; a QApplication must exist by then. Layouts and
// constructors make everything a descendant of root, so deleting root frees it all.
void TextMenu::_create_gui() {
    const QString window_bg = text_of(x11_colour(border_bg));
    const QString list_bg = text_of(x11_colour(inside_bg));

    root = new QWidget;
    root->setWindowTitle(text_of(title));
    root->setObjectName("root");
    // The rules select by object name, so these backgrounds do not cascade into the list and the
    // label, which carry style sheets of their own.
    root->setStyleSheet(QStringLiteral("QWidget#root, QFrame#outer, QFrame#timer_frame { background: %1; }"
                                       "QFrame#list_frame { background: %2; }")
                            .arg(window_bg, list_bg));
    root->resize(width, height);
    root->setMinimumSize(width, height);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->size();
        // Centres the window, leaving its frame out of the sum: 500 by 400 on a screen of 1920 by
        // 1080 goes to 710, 340.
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
    // Only this row has a stretch factor, so the list takes the spare height, including that of
    // the countdown row once it is removed.
    outer_layout->addWidget(list_frame, 1);
    auto* list_layout = new QHBoxLayout(list_frame);
    list_layout->setContentsMargins(5 + 5, 5 + 5, 5 + 5, 5);

    listbox = new QListWidget;
    listbox->setSelectionMode(QAbstractItemView::SingleSelection);
    listbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    listbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The border has the background's colour and so shows as mere spacing; the outline is switched
    // off to hide the focus rectangle.
    listbox->setStyleSheet(QStringLiteral("QListWidget { background: %1; color: %2; border: 2px solid %1; outline: 0; }"
                                          "QListWidget:focus { border: 4px solid %1; }"
                                          "QListWidget::item:selected { background: %3; color: %4; }")
                               .arg(list_bg, text_of(x11_colour(inside_fg)), text_of(x11_colour(selected_bg)),
                                    text_of(x11_colour(selected_fg))));
    QFont list_font = listbox->font();
    list_font.setPointSize(14);
    listbox->setFont(list_font);
    for (const std::string& choice : choices) {
        // Giving the list as parent appends the item and hands over its ownership. Rows thus
        // follow the order of choices, and a row number is an index into it.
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
    timer_label->setStyleSheet(QStringLiteral("color: %1; background: %2;").arg(text_of(x11_colour(border_fg)), window_bg));
    QFont label_font = timer_label->font();
    label_font.setPointSize(10);
    timer_label->setFont(label_font);
    timer_layout->addWidget(timer_label);
    timer_layout->addStretch(1);

    if (!choices.empty()) _select(0);
    listbox->setFocus();
}

// Blocks until _end quits the local loop. qt is declared first so that it is destroyed last, after
// the window has been deleted.
menu_outcome TextMenu::show() {
    // Qt lives only while the menu is up, unless someone else started it.
    const qt_application qt;

    _create_gui();
    filter_ = std::make_unique<event_filter>(*this);
    QCoreApplication::instance()->installEventFilter(filter_.get());

    // Must exist before root->show(), as events can reach the handlers from then on.
    behaviour_ = std::make_unique<menu_behaviour>(choices, timeout);
    QEventLoop loop;
    loop_ = &loop;
    // Without a label no timer is made, and _timeout_id stays null, which _update_timer and
    // _cancel_timeout take as "no countdown".
    if (const auto label = behaviour_->start(menu_clock())) {
        timer_label->setText(text_of(*label));
        _timeout_id = new QTimer(root);
        _timeout_id->setSingleShot(true);
        QObject::connect(_timeout_id, &QTimer::timeout, [this] { _update_timer(); });
        _timeout_id->start(MENU_TICK_MS);
    }
    root->show();
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
        root->raise();
        root->activateWindow();
    }
    loop.exec();

    // The filter goes before the window: deleting widgets sends events as well, and _filter would
    // then look at parts being torn down.
    QCoreApplication::instance()->removeEventFilter(filter_.get());
    filter_.reset();
    loop_ = nullptr;
    _timeout_id = nullptr;  // owned by the window
    delete root;
    root = nullptr;
    listbox = nullptr;
    timer_frame = nullptr;
    timer_label = nullptr;
    const menu_outcome outcome = behaviour_->outcome();
    behaviour_.reset();
    return outcome;
}

// One countdown step. A tick either ends the menu, or shows a new label and schedules the next
// step; with neither, the timer stays idle.
void TextMenu::_update_timer() {
    if (_timeout_id == nullptr) return;
    const menu_tick tick = behaviour_->tick(menu_clock());
    if (tick.end) {
        _end();
    } else if (tick.label) {
        timer_label->setText(text_of(*tick.label));
        _timeout_id->start(MENU_TICK_MS);
    }
}

// Does nothing when called again, since the pointer is cleared. deleteLater keeps the timer object
// alive until control is back in an event loop; if root is deleted sooner, the timer goes with it
// as its child.
void TextMenu::_cancel_timeout() {
    if (_timeout_id == nullptr) return;
    _timeout_id->stop();
    _timeout_id->deleteLater();
    _timeout_id = nullptr;
    // The countdown row leaves the layout and the list grows into its place.
    timer_frame->parentWidget()->layout()->removeWidget(timer_frame);
    timer_frame->hide();
}

// Turns a height in the list's viewport into a row, or -1 for an empty list. Probing at half the
// width makes the horizontal position of a press irrelevant.
int TextMenu::_item_at(int y) const {
    const int count = listbox->count();
    if (count == 0) return -1;
    const QModelIndex index = listbox->indexAt(QPoint(listbox->viewport()->width() / 2, y));
    if (index.isValid()) return index.row();
    // Between or below the items: the nearest one by height, the last one below them all.
    int nearest = count - 1;
    int best = -1;
    for (int row = 0; row < count; ++row) {
        const QRect rect = listbox->visualItemRect(listbox->item(row));
        // Zero inside the item, otherwise the gap to its nearer edge: for an item from 40 to 59, y
        // = 37 and y = 62 both give 3. The strict comparison below keeps the upper row on a tie.
        const int distance = y < rect.top() ? rect.top() - y : (y > rect.bottom() ? y - rect.bottom() : 0);
        if (best < 0 || distance < best) {
            best = distance;
            nearest = row;
        }
    }
    const QRect last = listbox->visualItemRect(listbox->item(count - 1));
    return y > last.bottom() ? count - 1 : nearest;
}

void TextMenu::_select(int row) {
    // Selecting makes the item current; the list must not scroll for it (the wheel does not bring
    // the new item into view).
    const bool scrolls = listbox->hasAutoScroll();
    listbox->setAutoScroll(false);
    listbox->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    listbox->setAutoScroll(scrolls);
}

// Only asks the loop to stop: the handler that called this still runs to its end with the window
// intact.
void TextMenu::_end() {
    if (loop_ != nullptr) loop_->quit();
}

// Gives -1 when nothing is selected, as in an empty list.
int TextMenu::_selected_row() const {
    const auto chosen = listbox->selectedItems();
    return chosen.isEmpty() ? -1 : listbox->row(chosen.front());
}

// Carries out what behaviour_ decided. The parts are independent of each other, so one reaction
// can, say, stop the countdown, select a row and end the menu.
void TextMenu::_apply(const menu_reaction& reaction) {
    if (reaction.cancel_timeout) _cancel_timeout();
    if (reaction.select) {
        listbox->clearSelection();
        _select(*reaction.select);
    }
    // Only the sign counts: the view moves by one page whatever the size of the number.
    if (reaction.page != 0) {
        // The view moves by a page; the selection stays where it is.
        listbox->verticalScrollBar()->triggerAction(reaction.page < 0 ? QAbstractSlider::SliderPageStepSub
                                                                      : QAbstractSlider::SliderPageStepAdd);
    }
    if (reaction.end) _end();
}

void TextMenu::_on_single_click(int y) { _on_press(y); }

// Qt reports the second press of a quick pair as a double click in place of a press, so treating
// both alike makes two fast clicks count as two presses.
void TextMenu::_on_double_click(int y) { _on_press(y); }

void TextMenu::_on_press(int y) { _apply(behaviour_->press(_item_at(y), menu_clock())); }

// Keys outside the table still reach behaviour_, as menu_key::other. The keypad's Enter is one of
// them, being Qt::Key_Enter and not Qt::Key_Return.
bool TextMenu::_on_key_press(int key) {
    static const std::map<int, menu_key> keys = {
        {Qt::Key_Return, menu_key::Return}, {Qt::Key_Space, menu_key::space},  {Qt::Key_Escape, menu_key::Escape},
        {Qt::Key_Up, menu_key::Up},         {Qt::Key_Down, menu_key::Down},    {Qt::Key_PageUp, menu_key::Prior},
        {Qt::Key_PageDown, menu_key::Next},
    };
    const auto found = keys.find(key);
    const menu_reaction reaction = behaviour_->key(found == keys.end() ? menu_key::other : found->second, _selected_row());
    _apply(reaction);
    return !reaction.list_default;
}

// Only the sign of the turn is used: 120 becomes -1, towards the top, and -120 becomes +1.
void TextMenu::_on_mousewheel(int delta) { _on_mousewheel_linux(delta > 0 ? -1 : +1); }

void TextMenu::_on_mousewheel_linux(int direction) { _apply(behaviour_->wheel(direction, _selected_row())); }

void TextMenu::_on_window_close() { _apply(behaviour_->close()); }

// Walks up the parents, so root itself and everything inside it match. Other windows of an
// application that was already running are left alone.
bool TextMenu::_belongs_to_window(QObject* object) const {
    for (; object != nullptr; object = object->parent()) {
        if (object == root) return true;
    }
    return false;
}

// Returning true keeps the event from its widget; false lets Qt deliver it as usual.
bool TextMenu::_filter(QObject* watched, QEvent* event) {
    if (root == nullptr || !_belongs_to_window(watched)) return false;
    const QEvent::Type type = event->type();
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A list receives its presses at the viewport, whose coordinates _item_at expects.
            // Presses on the scroll bar or with another button pass through untouched.
            if (watched != listbox->viewport() || mouse->button() != Qt::LeftButton) return false;
            const int y = static_cast<int>(mouse->position().y());
            if (type == QEvent::MouseButtonPress) {
                _on_single_click(y);
            } else {
                _on_double_click(y);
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
            if (_on_key_press(key->key())) return true;
            // Typed text neither chooses nor stops the countdown, nor searches the list.
            return !key->text().isEmpty() && key->text().front().isPrint();
        }
        case QEvent::Wheel: {
            // Likewise the wheel, at the widget under the pointer.
            const auto* wheel = static_cast<QWheelEvent*>(event);
            // childAt wants coordinates relative to root and gives null where no child lies; root
            // then stands in. Comparing with watched makes one turn count once, even when widgets
            // pass it on to their parents.
            QWidget* under = root->childAt(root->mapFromGlobal(wheel->globalPosition().toPoint()));
            if (watched != (under != nullptr ? under : root)) return false;
            // Qt hands X11's pointer buttons 4 and 5 over as wheel turns. (Windows has a window of
            // its own.)
            _on_mousewheel_linux(wheel->angleDelta().y() > 0 ? -1 : +1);
            return false;  // the list's own wheel scrolling happens as well
        }
        case QEvent::Close:
            if (watched != root) return false;
            _on_window_close();
            // Ignoring the event and returning true keeps Qt from closing the window itself. It
            // stays until the loop ends and show() deletes it.
            event->ignore();
            return true;
        default:
            return false;
    }
}

}  // namespace q3al
