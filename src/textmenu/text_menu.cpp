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

#include <cmath>
#include <map>

#include "textmenu/qt_application.h"

namespace q3al {

namespace {

constexpr int TICK_MS = 100;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QString text_of(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Each choice is shown on one line, its line feeds as " | ".
QString displayed(const std::string& choice) { return text_of(choice).replace(QChar('\n'), QStringLiteral(" | ")); }

QString countdown_text(double remaining) {
    return QStringLiteral("Time remaining: %1s").arg(static_cast<long long>(std::ceil(remaining)));
}

}  // namespace

std::string x11_colour(const std::string& name) {
    static const std::map<std::string, std::string> colours = {
        {"white", "#FFFFFF"},    {"black", "#000000"},     {"red", "#FF0000"},         {"dark red", "#8B0000"},
        {"dark blue", "#00008B"}, {"light gray", "#D3D3D3"}, {"light grey", "#D3D3D3"},
    };
    const auto found = colours.find(name);
    return found == colours.end() ? name : found->second;
}

// Hands the window's events to the menu: presses on the list, any key, the wheel, the close
// button. Installed on the application, so that it sees every event of the window's widgets.
class TextMenu::event_filter : public QObject {
public:
    explicit event_filter(TextMenu& menu) : menu_(menu) {}
    bool eventFilter(QObject* watched, QEvent* event) override { return menu_._filter(watched, event); }

private:
    TextMenu& menu_;
};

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

TextMenu::~TextMenu() = default;

void TextMenu::_create_gui() {
    const QString window_bg = text_of(x11_colour(border_bg));
    const QString list_bg = text_of(x11_colour(inside_bg));

    root = new QWidget;
    root->setWindowTitle(text_of(title));
    root->setObjectName("root");
    root->setStyleSheet(QStringLiteral("QWidget#root, QFrame#outer, QFrame#timer_frame { background: %1; }"
                                       "QFrame#list_frame { background: %2; }")
                            .arg(window_bg, list_bg));
    root->resize(width, height);
    root->setMinimumSize(width, height);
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
    outer_layout->addWidget(list_frame, 1);
    auto* list_layout = new QHBoxLayout(list_frame);
    list_layout->setContentsMargins(5 + 5, 5 + 5, 5 + 5, 5);

    listbox = new QListWidget;
    listbox->setSelectionMode(QAbstractItemView::SingleSelection);
    listbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    listbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listbox->setStyleSheet(QStringLiteral("QListWidget { background: %1; color: %2; border: 2px solid %1; outline: 0; }"
                                          "QListWidget:focus { border: 4px solid %1; }"
                                          "QListWidget::item:selected { background: %3; color: %4; }")
                               .arg(list_bg, text_of(x11_colour(inside_fg)), text_of(x11_colour(selected_bg)),
                                    text_of(x11_colour(selected_fg))));
    QFont list_font = listbox->font();
    list_font.setPointSize(14);
    listbox->setFont(list_font);
    for (const std::string& choice : choices) {
        auto* item = new QListWidgetItem(displayed(choice), listbox);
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

menu_outcome TextMenu::show() {
    // Qt lives only while the menu is up, unless someone else started it.
    const qt_application qt;

    _create_gui();
    filter_ = std::make_unique<event_filter>(*this);
    QCoreApplication::instance()->installEventFilter(filter_.get());

    QEventLoop loop;
    loop_ = &loop;
    if (timeout) {
        _start_time = std::chrono::steady_clock::now();
        timer_label->setText(countdown_text(*timeout));
        _timeout_id = new QTimer(root);
        _timeout_id->setSingleShot(true);
        QObject::connect(_timeout_id, &QTimer::timeout, [this] { _update_timer(); });
        _timeout_id->start(TICK_MS);
    }
    root->show();
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
        root->raise();
        root->activateWindow();
    }
    loop.exec();

    QCoreApplication::instance()->removeEventFilter(filter_.get());
    filter_.reset();
    loop_ = nullptr;
    _timeout_id = nullptr;  // owned by the window
    delete root;
    root = nullptr;
    listbox = nullptr;
    timer_frame = nullptr;
    timer_label = nullptr;
    return selected;
}

void TextMenu::_update_timer() {
    if (_timeout_id == nullptr) return;
    // Computed afresh at every tick, so a late tick never lengthens the countdown.
    const double remaining = *timeout - seconds_since(_start_time);
    if (remaining <= 0) {
        selected = MENU_TIMEOUT;
        _end();
        return;
    }
    timer_label->setText(countdown_text(remaining));
    _timeout_id->start(TICK_MS);
}

void TextMenu::_cancel_timeout() {
    if (_timeout_id == nullptr) return;
    _timeout_id->stop();
    _timeout_id->deleteLater();
    _timeout_id = nullptr;
    // The countdown row leaves the layout and the list grows into its place.
    timer_frame->parentWidget()->layout()->removeWidget(timer_frame);
    timer_frame->hide();
}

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

void TextMenu::_end() {
    if (loop_ != nullptr) loop_->quit();
}

void TextMenu::_on_single_click(int y) { _on_press(y); }

void TextMenu::_on_double_click(int y) { _on_press(y); }

// A choice with the mouse takes two presses on the same item less than 0.3 s apart, whether or
// not Qt reports the second one as a double press.
void TextMenu::_on_press(int y) {
    const double now = now_seconds();
    const int index = _item_at(y);
    if (index < 0) return;
    if (index == last_clicked_index && now - last_click_time < double_click_threshold) {
        selected = choices[static_cast<std::size_t>(index)];
        _cancel_timeout();
        _end();
    } else {
        listbox->clearSelection();
        _select(index);
        last_clicked_index = index;
        _cancel_timeout();
    }
    last_click_time = now;
}

bool TextMenu::_on_key_press(int key) {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Space: {
            const auto chosen = listbox->selectedItems();
            if (!chosen.isEmpty()) {
                selected = choices[static_cast<std::size_t>(listbox->row(chosen.front()))];
                _cancel_timeout();
                _end();
            }
            return true;
        }
        case Qt::Key_Escape:
            selected = std::nullopt;
            _cancel_timeout();
            _end();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            _cancel_timeout();
            return false;  // the list moves the selection and brings it into view
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The view moves by a page; the selection stays where it is.
            _cancel_timeout();
            listbox->verticalScrollBar()->triggerAction(key == Qt::Key_PageUp ? QAbstractSlider::SliderPageStepSub
                                                                              : QAbstractSlider::SliderPageStepAdd);
            return true;
        default:
            return false;
    }
}

void TextMenu::_on_mousewheel(int delta) { _on_mousewheel_linux(delta > 0 ? -1 : +1); }

void TextMenu::_on_mousewheel_linux(int direction) {
    _cancel_timeout();
    if (listbox->count() == 0) return;
    const auto chosen = listbox->selectedItems();
    if (chosen.isEmpty()) {
        _select(0);
        return;
    }
    // One item per event, whatever the size of its turn, never past either end.
    const int row = std::clamp(listbox->row(chosen.front()) + direction, 0, listbox->count() - 1);
    listbox->clearSelection();
    _select(row);
}

void TextMenu::_on_window_close() {
    selected = std::nullopt;
    _cancel_timeout();
    _end();
}

bool TextMenu::_belongs_to_window(QObject* object) const {
    for (; object != nullptr; object = object->parent()) {
        if (object == root) return true;
    }
    return false;
}

bool TextMenu::_filter(QObject* watched, QEvent* event) {
    if (root == nullptr || !_belongs_to_window(watched)) return false;
    const QEvent::Type type = event->type();
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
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
            QWidget* under = root->childAt(root->mapFromGlobal(wheel->globalPosition().toPoint()));
            if (watched != (under != nullptr ? under : root)) return false;
#ifdef Q_OS_WIN
            _on_mousewheel(wheel->angleDelta().y());
#else
            _on_mousewheel_linux(wheel->angleDelta().y() > 0 ? -1 : +1);
#endif
            return false;  // the list's own wheel scrolling happens as well
        }
        case QEvent::Close:
            if (watched != root) return false;
            _on_window_close();
            event->ignore();
            return true;
        default:
            return false;
    }
}

}  // namespace q3al
