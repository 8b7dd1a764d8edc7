// Qt, started for as long as one of the launcher's windows is up.
#pragma once

#include <memory>

class QApplication;

namespace q3al {

// Starts Qt unless someone else already has, and ends it again when it goes out of scope.
class qt_application {
  public:
    qt_application();
    ~qt_application();
    qt_application(const qt_application&) = delete;
    qt_application& operator=(const qt_application&) = delete;

  private:
    std::unique_ptr<QApplication> app_;  // nothing when Qt was running already
};

}  // namespace q3al
