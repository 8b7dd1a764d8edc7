#include "menu/qt_application.h"

#include <QApplication>
#include <clocale>

namespace q3al {

qt_application::qt_application() {
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "q3a-launcher";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
}

qt_application::~qt_application() {
    if (!app_) return;
    app_.reset();
    // Qt took the user's locale for the whole process; number formats elsewhere expect "C".
    std::setlocale(LC_ALL, "C");
}

}  // namespace q3al
