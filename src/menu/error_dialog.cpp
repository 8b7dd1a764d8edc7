#include "menu/error_dialog.h"

#include <QMessageBox>

#include "menu/qt_application.h"

namespace q3al {

void show_error_dialog(const std::string& message) {
    const qt_application qt;
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(ERROR_DIALOG_TITLE),
                    QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())),
                    QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    // Started from an icon, the launcher has no window of its own that would bring this one up.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

}  // namespace q3al
