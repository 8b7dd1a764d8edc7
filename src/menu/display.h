// Whether the Qt window can be shown at all (Linux).
#pragma once

#include <optional>
#include <string>

namespace q3al {

// Nothing when a window system can be reached; otherwise why not, in one line. Qt ends the
// process when no platform plugin can start, so this is asked before Qt is started: a platform
// named in QT_QPA_PLATFORM is trusted, otherwise a real connection to the X11 or Wayland server is
// tried. When only a Wayland server answers, QT_QPA_PLATFORM is set to "wayland".
std::optional<std::string> no_display_reason();

}  // namespace q3al
