// Built with the Qt window only, that is on Linux, where Qt reaches X11 or Wayland.
#include "menu/display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace q3al {

namespace {

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

struct xcb_disconnector {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

class socket_fd {
  public:
    explicit socket_fd(int fd) : fd_(fd) {}
    ~socket_fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    socket_fd(const socket_fd&) = delete;
    socket_fd& operator=(const socket_fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

bool x11_reachable() {
    if (environment("DISPLAY").empty()) return false;
    // A connection comes back even when it failed, and must be let go of either way.
    const std::unique_ptr<xcb_connection_t, xcb_disconnector> connection(
        xcb_connect(nullptr, nullptr));
    return xcb_connection_has_error(connection.get()) == 0;
}

bool wayland_reachable() {
    const std::string_view name = environment("WAYLAND_DISPLAY");
    if (name.empty()) return false;
    std::string path(name);
    if (path.front() != '/') {
        const std::string_view runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.empty()) return false;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const socket_fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return false;
    return ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

std::optional<std::string> no_display_reason() {
    const std::string_view platform = environment("QT_QPA_PLATFORM");
    if (!platform.empty() && platform.substr(0, 3) != "xcb" && platform.substr(0, 7) != "wayland") {
        return std::nullopt;
    }
    if (platform.substr(0, 7) == "wayland") {
        if (wayland_reachable()) return std::nullopt;
    } else if (x11_reachable()) {
        return std::nullopt;
    } else if (platform.empty() && wayland_reachable()) {
        // Without X11 Qt would still try it first; point it at the server that answered. Changing
        // the environment is safe only because this runs on the main thread and the launcher's
        // other threads (the signal watcher is always there by now) never read it.
        ::setenv("QT_QPA_PLATFORM", "wayland", 1);
        return std::nullopt;
    }
    return std::string(
        "No display for the mod menu (DISPLAY and WAYLAND_DISPLAY name no reachable "
        "window system); start the game with +set fs_game <mod> to skip the menu");
}

}  // namespace q3al
