// MPRIS over sd-bus. Everything that touches the bus happens on the service's one thread: sd-bus
// is not made for several threads, so the loop's snapshots are handed over under a small lock and
// an eventfd wakes the thread, which tells the bus what changed.
#include "mpris/mpris_service.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <sdbus-c++/sdbus-c++.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "state/diagnostics.h"

namespace q3al {

namespace {

constexpr const char* OBJECT_PATH = "/org/mpris/MediaPlayer2";
constexpr const char* ROOT = "org.mpris.MediaPlayer2";
constexpr const char* PLAYER = "org.mpris.MediaPlayer2.Player";
constexpr const char* NO_TRACK = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
// Paths under /org/mpris belong to the interface itself; the tracks have their own.
constexpr const char* TRACK_PATH = "/q3a_launcher/track/";
// How long the launcher's start waits for the bus at most: a session bus that does not answer
// delays nothing more.
constexpr std::chrono::seconds SETTLE_WAIT{1};

const char* status_text(music_status status) {
    switch (status) {
        case music_status::playing: return "Playing";
        case music_status::paused: return "Paused";
        case music_status::stopped: break;
    }
    return "Stopped";
}

bool shuffled(const music_snapshot& music) { return music.mode == MODE_SHUFFLE; }

// "loop" repeats the track; "sequential" and "shuffle" repeat nothing on their own.
const char* loop_status(const music_snapshot& music) { return music.mode == MODE_LOOP ? "Track" : "None"; }

// A file's URL: every byte but the unreserved ones and "/" percent-encoded, so that any name is
// a valid URL (and valid UTF-8 on the bus).
std::string file_url(const std::string& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            url += c;
        } else {
            url += '%';
            url += hex[byte >> 4];
            url += hex[byte & 0x0F];
        }
    }
    return url;
}

std::map<std::string, sdbus::Variant> metadata_of(const music_snapshot& music) {
    std::map<std::string, sdbus::Variant> metadata;
    if (!music.title) {
        metadata["mpris:trackid"] = sdbus::Variant(sdbus::ObjectPath(NO_TRACK));
        return metadata;
    }
    metadata["mpris:trackid"] = sdbus::Variant(sdbus::ObjectPath(TRACK_PATH + std::to_string(music.start)));
    metadata["xesam:title"] = sdbus::Variant(*music.title);
    if (music.path) metadata["xesam:url"] = sdbus::Variant(file_url(*music.path));
    if (music.length) {
        metadata["mpris:length"] = sdbus::Variant(static_cast<std::int64_t>(std::llround(*music.length * 1e6)));
    }
    return metadata;
}

// The player's properties that differ between two snapshots.
std::vector<std::string> changed_properties(const music_snapshot& before, const music_snapshot& after) {
    std::vector<std::string> names;
    const auto note = [&](bool changed, const char* name) {
        if (changed) names.emplace_back(name);
    };
    note(before.status != after.status, "PlaybackStatus");
    note(before.start != after.start || before.title != after.title || before.path != after.path ||
             before.length != after.length,
         "Metadata");
    note(before.volume != after.volume, "Volume");
    note(shuffled(before) != shuffled(after), "Shuffle");
    note(std::string_view(loop_status(before)) != loop_status(after), "LoopStatus");
    note(before.can_go_next != after.can_go_next, "CanGoNext");
    note(before.can_go_previous != after.can_go_previous, "CanGoPrevious");
    note(before.can_play != after.can_play, "CanPlay");
    note(before.can_pause != after.can_pause, "CanPause");
    note(before.can_control != after.can_control, "CanControl");
    return names;
}

class event_fd {
public:
    event_fd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~event_fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    event_fd(const event_fd&) = delete;
    event_fd& operator=(const event_fd&) = delete;

    int get() const { return fd_; }
    // Never waits: a counter that is already high enough wakes the reader all the same.
    void signal() const {
        const std::uint64_t one = 1;
        while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
    void drain() const {
        std::uint64_t count = 0;
        while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
        }
    }

private:
    int fd_;
};

}  // namespace

struct mpris_service::impl {
    impl(event_sink post_to, line_output& out) : post(std::move(post_to)), output(out) {
        // Without an eventfd or a thread there is no service; the launcher runs as without a bus.
        if (wake.get() < 0) return;
        try {
            thread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            return;
        }
        // Joining the bus takes a moment; waiting for it (a little at most) puts what it says in
        // its place, right after the game's start, and not among what the game says later.
        std::unique_lock hold(mutex);
        settled_changed.wait_for(hold, SETTLE_WAIT, [this] { return settled; });
    }

    ~impl() {
        {
            std::lock_guard hold(mutex);
            leaving = true;
        }
        if (!thread.joinable()) return;
        wake.signal();
        thread.join();
    }

    void publish(const music_snapshot& snapshot) {
        {
            std::lock_guard hold(mutex);
            published = snapshot;
        }
        wake.signal();
    }

    void run();
    void settle();
    void offer(sdbus::IObject& object);
    void serve(sdbus::IConnection& bus, sdbus::IObject& object);
    // The snapshot published since the last look, if any, and whether the service is leaving.
    std::optional<music_snapshot> take_published(bool& leave);

    // A method or property write of the desktop, handed to the loop as an event.
    void send(media_command command) {
        try {
            post(events::media_control{command});
        } catch (const std::exception& e) {
            throw sdbus::Error("org.freedesktop.DBus.Error.Failed", e.what());
        }
    }

    event_sink post;
    line_output& output;
    event_fd wake;
    std::mutex mutex;
    std::optional<music_snapshot> published;  // under mutex
    bool leaving = false;                     // under mutex
    bool settled = false;                     // under mutex: on the bus, or never to be
    std::condition_variable settled_changed;
    music_snapshot shown;                     // the bus thread's own: what the bus has been told
    std::thread thread;
};

std::optional<music_snapshot> mpris_service::impl::take_published(bool& leave) {
    std::lock_guard hold(mutex);
    leave = leaving;
    return std::exchange(published, std::nullopt);
}

void mpris_service::impl::offer(sdbus::IObject& object) {
    object.registerMethod("Raise").onInterface(ROOT).implementedAs([] {});
    object.registerMethod("Quit").onInterface(ROOT).implementedAs([] {});
    object.registerProperty("CanQuit").onInterface(ROOT).withGetter([] { return false; });
    object.registerProperty("CanRaise").onInterface(ROOT).withGetter([] { return false; });
    object.registerProperty("HasTrackList").onInterface(ROOT).withGetter([] { return false; });
    object.registerProperty("Identity").onInterface(ROOT).withGetter([] { return std::string("q3a-launcher"); });
    object.registerProperty("SupportedUriSchemes").onInterface(ROOT).withGetter([] {
        return std::vector<std::string>{};
    });
    object.registerProperty("SupportedMimeTypes").onInterface(ROOT).withGetter([] {
        return std::vector<std::string>{};
    });

    const auto command = [this](media_command c) { return [this, c] { send(c); }; };
    object.registerMethod("Next").onInterface(PLAYER).implementedAs(command(media_command::next));
    object.registerMethod("Previous").onInterface(PLAYER).implementedAs(command(media_command::previous));
    object.registerMethod("PlayPause").onInterface(PLAYER).implementedAs(command(media_command::play_pause));
    object.registerMethod("Play").onInterface(PLAYER).implementedAs(command(media_command::play));
    object.registerMethod("Pause").onInterface(PLAYER).implementedAs(command(media_command::pause));
    object.registerMethod("Stop").onInterface(PLAYER).implementedAs(command(media_command::stop));
    // The music has no position to seek to (CanSeek is false), and plays only its playlist.
    object.registerMethod("Seek").onInterface(PLAYER).withInputParamNames("Offset").implementedAs([](std::int64_t) {});
    object.registerMethod("SetPosition")
        .onInterface(PLAYER)
        .withInputParamNames("TrackId", "Position")
        .implementedAs([](const sdbus::ObjectPath&, std::int64_t) {});
    object.registerMethod("OpenUri").onInterface(PLAYER).withInputParamNames("Uri").implementedAs(
        [](const std::string&) {
            throw sdbus::Error("org.freedesktop.DBus.Error.NotSupported", "Only the playlist is played");
        });

    object.registerProperty("PlaybackStatus").onInterface(PLAYER).withGetter([this] {
        return std::string(status_text(shown.status));
    });
    object.registerProperty("LoopStatus")
        .onInterface(PLAYER)
        .withGetter([this] { return std::string(loop_status(shown)); })
        .withSetter([this](const std::string& status) {
            if (status == "Track") {
                send(media_command::loop_track);
            } else if (status == "None" || status == "Playlist") {
                send(media_command::loop_none);
            } else {
                throw sdbus::Error("org.freedesktop.DBus.Error.InvalidArgs", "No such loop status: " + status);
            }
        });
    object.registerProperty("Shuffle")
        .onInterface(PLAYER)
        .withGetter([this] { return shuffled(shown); })
        .withSetter([this](const bool& on) { send(on ? media_command::shuffle_on : media_command::shuffle_off); });
    object.registerProperty("Metadata").onInterface(PLAYER).withGetter([this] { return metadata_of(shown); });
    // The game's music volume rules; the desktop only sees it.
    object.registerProperty("Volume").onInterface(PLAYER).withGetter([this] { return shown.volume; });
    object.registerProperty("Rate").onInterface(PLAYER).withGetter([] { return 1.0; });
    object.registerProperty("MinimumRate").onInterface(PLAYER).withGetter([] { return 1.0; });
    object.registerProperty("MaximumRate").onInterface(PLAYER).withGetter([] { return 1.0; });
    object.registerProperty("CanGoNext").onInterface(PLAYER).withGetter([this] { return shown.can_go_next; });
    object.registerProperty("CanGoPrevious").onInterface(PLAYER).withGetter([this] { return shown.can_go_previous; });
    object.registerProperty("CanPlay").onInterface(PLAYER).withGetter([this] { return shown.can_play; });
    object.registerProperty("CanPause").onInterface(PLAYER).withGetter([this] { return shown.can_pause; });
    object.registerProperty("CanSeek").onInterface(PLAYER).withGetter([] { return false; });
    object.registerProperty("CanControl").onInterface(PLAYER).withGetter([this] { return shown.can_control; });
    object.finishRegistration();
}

void mpris_service::impl::serve(sdbus::IConnection& bus, sdbus::IObject& object) {
    for (;;) {
        while (bus.processPendingRequest()) {
        }
        bool leave = false;
        if (const auto next = take_published(leave)) {
            const std::vector<std::string> changed = changed_properties(shown, *next);
            shown = *next;
            if (!changed.empty()) object.emitPropertiesChangedSignal(PLAYER, changed);
        }
        if (leave) return;
        const sdbus::IConnection::PollData wanted = bus.getEventLoopPollData();
        pollfd fds[] = {{wanted.fd, wanted.events, 0}, {wake.get(), POLLIN, 0}};
        if (::poll(fds, 2, wanted.getPollTimeout()) < 0 && errno != EINTR) {
            throw sdbus::Error("org.freedesktop.DBus.Error.Failed", "poll failed");
        }
        if ((fds[1].revents & POLLIN) != 0) wake.drain();
    }
}

void mpris_service::impl::settle() {
    {
        std::lock_guard hold(mutex);
        settled = true;
    }
    settled_changed.notify_all();
}

void mpris_service::impl::run() {
    std::unique_ptr<sdbus::IConnection> bus;
    std::unique_ptr<sdbus::IObject> object;
    try {
        bus = sdbus::createSessionBusConnection();
        object = sdbus::createObject(*bus, OBJECT_PATH);
        offer(*object);
        // The properties are right before anyone can find the player by its name.
        bool leave = false;
        if (auto first = take_published(leave)) shown = std::move(*first);
        if (!leave) bus->requestName(MPRIS_BUS_NAME);
    } catch (const sdbus::Error& e) {
        output.print("[DEBUG] No media keys: " + e.getMessage());
        settle();
        return;
    } catch (const std::exception& e) {
        output.print(std::string("[DEBUG] No media keys: ") + e.what());
        settle();
        return;
    }
    settle();
    try {
        serve(*bus, *object);
    } catch (const sdbus::Error& e) {
        output.print("[DEBUG] The media keys have stopped: " + e.getMessage());
    } catch (const std::exception& e) {
        output.print(std::string("[DEBUG] The media keys have stopped: ") + e.what());
    }
}

mpris_service::mpris_service(event_sink post, line_output& output)
    : impl_(std::make_unique<impl>(std::move(post), output)) {}

mpris_service::~mpris_service() = default;

void mpris_service::publish(const music_snapshot& snapshot) { impl_->publish(snapshot); }

}  // namespace q3al
