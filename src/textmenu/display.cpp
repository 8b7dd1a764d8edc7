/*
 * Decides whether a window system can be reached before the menu needs one, returning nothing when
 * the menu may start and otherwise a message for the user. It opens a real connection to the
 * server and closes it at once, since a set variable alone does not prove that a server answers.
 * QT_QPA_PLATFORM decides which servers are tried.
 */
#include "textmenu/display.h"

#include <cstdlib>
#include <string_view>

#if defined(__unix__) && !defined(__APPLE__)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>
#endif

namespace q3al {

namespace {

// An unset variable and an empty one look the same to callers. The view points into the
// environment itself, so it must not be used after that variable is changed.
std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

#if defined(__unix__) && !defined(__APPLE__)
bool x11_reachable() {
    if (environment("DISPLAY").empty()) return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even when it fails, so the error is asked for
    // separately and the object is released either way.
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

bool wayland_reachable() {
    const std::string_view name = environment("WAYLAND_DISPLAY");
    if (name.empty()) return false;
    std::string path(name);
    // A relative name is a socket in the runtime directory: "wayland-0" with "/run/user/1000"
    // gives "/run/user/1000/wayland-0". An absolute one is used as it is.
    if (path.front() != '/') {
        const std::string_view runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.empty()) return false;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as the array is refused too, because the copy below includes the terminating
    // null.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool reachable = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return reachable;
}
#endif

}  // namespace

std::optional<std::string> no_display_reason() {
#if defined(__unix__) && !defined(__APPLE__)
    const std::string_view platform = environment("QT_QPA_PLATFORM");
    // Another platform chosen by the user, such as "offscreen", is left to Qt without a check.
    if (!platform.empty() && platform.substr(0, 3) != "xcb" && platform.substr(0, 7) != "wayland") {
        return std::nullopt;
    }
    // An explicit choice is tried alone: "xcb" without an X server ends in the message even if
    // Wayland answers. Only an empty setting goes on from X11 to Wayland.
    if (platform.substr(0, 7) == "wayland") {
        if (wayland_reachable()) return std::nullopt;
    } else if (x11_reachable()) {
        return std::nullopt;
    } else if (platform.empty() && wayland_reachable()) {
        // Without X11 Qt would still try it first; point it at the server that answered. This
        // runs on the main thread before any other thread exists.
        ::setenv("QT_QPA_PLATFORM", "wayland", 1);
        return std::nullopt;
    }
    return std::string("No display for the mod menu (DISPLAY and WAYLAND_DISPLAY name no reachable "
                       "window system); start the game with +set fs_game <mod> to skip the menu");
#else
    return std::nullopt;  // Windows and macOS always have their window system
#endif
}

}  // namespace q3al
