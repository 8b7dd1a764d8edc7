// The menu's window on Qt, used on Linux. Its widgets are public so that the tests can drive them
// with real events.
#pragma once

#include <memory>
#include <string>

#include "menu/menu_window.h"
#include "menu/qt_application.h"

class QEvent;
class QEventLoop;
class QFrame;
class QLabel;
class QListWidget;
class QObject;
class QWidget;

namespace q3al {

class qt_menu_window final : public menu_window {
  public:
    // Starts Qt for as long as the window lives, unless something else has.
    qt_menu_window(const menu_request& request, TextMenu& menu);
    ~qt_menu_window() override;
    qt_menu_window(const qt_menu_window&) = delete;
    qt_menu_window& operator=(const qt_menu_window&) = delete;

    void show() override;
    void run() override;
    void end() override;
    void set_countdown(const std::string& label) override;
    void remove_countdown() override;
    int start_tick(int milliseconds) override;
    void stop_tick(int id) override;
    int item_at(int y) const override;
    int selected_row() const override;
    void select(int row) override;
    void page(int direction) override;

    QWidget* root = nullptr;
    QListWidget* listbox = nullptr;
    QFrame* timer_frame = nullptr;
    QLabel* timer_label = nullptr;

  private:
    class events;

    void _create_gui(const menu_request& request);
    bool _belongs_to_window(QObject* object) const;
    bool _filter(QObject* watched, QEvent* event);
    void _tick(int id);

    const qt_application qt_;  // first, so that Qt outlives everything below
    TextMenu& menu_;
    std::unique_ptr<events> events_;
    std::unique_ptr<QEventLoop> loop_;
};

}  // namespace q3al
