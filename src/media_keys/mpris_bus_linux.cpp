// MPRIS over sd-bus. Everything that touches the bus happens on the service's one thread: sd-bus
// is not made for several threads, so the loop's snapshots are handed over under a small lock and
// an eventfd wakes the thread, which tells the bus what changed.
//
// A session bus whose daemon is stopped accepts the connection and then answers nothing; sd-bus
// then waits for it in its handshake, in its calls and in its final flush, for far longer than a
// second. So nobody else ever waits on the thread for more than a second: the start goes on
// without the media keys, and the end leaves the thread to finish on its own. The thread holds
// what it uses (the service's shared part, and the loop through `post`), and once the launcher has
// left it no longer reads the music or prints.
#include "media_keys/mpris_module.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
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

#include "support/diagnostics.h"

namespace q3al {

namespace {

constexpr const char* OBJECT_PATH = "/org/mpris/MediaPlayer2";
constexpr const char* ROOT = "org.mpris.MediaPlayer2";
constexpr const char* PLAYER = "org.mpris.MediaPlayer2.Player";
constexpr const char* NO_TRACK = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
// Paths under /org/mpris belong to the interface itself; the tracks have their own.
constexpr const char* TRACK_PATH = "/q3a_launcher/track/";
// How long the launcher's start, each call to the bus and the launcher's end wait for the bus at
// most: a session bus that does not answer delays nothing more.
constexpr std::chrono::seconds SETTLE_WAIT{1};
constexpr std::chrono::seconds LEAVE_WAIT{1};
constexpr std::uint64_t CALL_TIMEOUT_MICROSECONDS = 1'000'000;

const char* status_text(music_status status) {
    switch (status) {
        case music_status::playing: return "Playing";
        case music_status::paused: return "Paused";
        case music_status::stopped: break;
    }
    return "Stopped";
}

bool shuffled(const music_snapshot& music) { return music.mode == play_mode::shuffle; }

// "loop" repeats the track; "sequential" and "shuffle" go round the list: no mode ever stops at its
// end, so "None" is never shown.
const char* loop_status(const music_snapshot& music) {
    return music.mode == play_mode::loop ? "Track" : "Playlist";
}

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
    if (music.artist)
        metadata["xesam:artist"] = sdbus::Variant(std::vector<std::string>{*music.artist});
    if (music.album) metadata["xesam:album"] = sdbus::Variant(*music.album);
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
    note(before.start != after.start || before.title != after.title ||
             before.artist != after.artist || before.album != after.album ||
             before.path != after.path || before.length != after.length,
         "Metadata");
    note(before.volume != after.volume, "Volume");
    note(shuffled(before) != shuffled(after), "Shuffle");
    note(std::string_view(loop_status(before)) != loop_status(after), "LoopStatus");
    note(before.can_go_next != after.can_go_next, "CanGoNext");
    note(before.can_go_previous != after.can_go_previous, "CanGoPrevious");
    note(before.can_play != after.can_play, "CanPlay");
    note(before.can_pause != after.can_pause, "CanPause");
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

struct mpris_bus : std::enable_shared_from_this<mpris_bus> {
    using event_sink = mpris_service::event_sink;
    using music_link = mpris_service::music_link;

    mpris_bus(event_sink post_to, line_output& out, music_link link)
        : post(std::move(post_to)), output(out), music(std::move(link)) {}

    // Starts the thread and waits a second at most for it to be on the bus.
    void start() {
        // Without an eventfd or a thread there is no service; the launcher runs as without a bus.
        if (wake.get() < 0) return;
        try {
            thread = std::thread([self = shared_from_this()] { self->run(); });
        } catch (const std::system_error&) {
            return;
        }
        // Joining the bus takes a moment; waiting for it (a little at most) puts what it says in
        // its place, right after the game's start, and not among what the game says later.
        std::unique_lock hold(mutex);
        if (!settled_changed.wait_for(hold, SETTLE_WAIT, [this] { return settled; })) {
            // The thread may still get through later; it then serves, but says nothing more.
            given_up = true;
            output.print("[DEBUG] No media keys: the session bus does not answer");
        }
    }

    void leave() {
        {
            std::lock_guard hold(mutex);
            leaving = true;
        }
        if (!thread.joinable()) return;
        wake.signal();
        std::unique_lock hold(mutex);
        const bool ended = settled_changed.wait_for(hold, LEAVE_WAIT, [this] { return finished; });
        hold.unlock();
        if (ended) {
            thread.join();
        } else {
            thread.detach();  // stuck on a bus that does not answer; it holds what it needs
        }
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
    void join_bus(sdbus::IConnection& bus);
    void offer(sdbus::IObject& object);
    void serve(sdbus::IConnection& bus, sdbus::IObject& object);
    // The snapshot published since the last look, if any, and whether the service is leaving.
    std::optional<music_snapshot> take_published(bool& leave);
    // Says `line` unless the launcher has left or has already said that there are no media keys.
    void say(const std::string& line) {
        std::lock_guard hold(mutex);
        if (!leaving && !given_up) output.print(line);
    }
    // The decoder's position of the music, in microseconds; 0 once the launcher has left (the
    // music output may be gone).
    std::int64_t position_now() {
        std::lock_guard hold(mutex);
        if (leaving || !music.position || shown_status == music_status::stopped) return 0;
        return static_cast<std::int64_t>(std::llround(std::max(0.0, music.position()) * 1e6));
    }

    // A method or property write of the desktop, handed to the loop as an event.
    void send(media_command command, double volume = 0) {
        try {
            post(events::media_control{command, volume});
        } catch (const std::exception& e) {
            throw sdbus::Error("org.freedesktop.DBus.Error.Failed", e.what());
        }
    }

    const event_sink post;
    line_output& output;
    const music_link music;
    event_fd wake;
    std::mutex mutex;
    std::optional<music_snapshot> published;  // under mutex
    bool leaving = false;                     // under mutex
    bool settled = false;                     // under mutex: on the bus, or never to be
    bool given_up = false;                    // under mutex: the start went on without the bus
    bool finished = false;                    // under mutex: the thread is done with the bus
    music_status shown_status = music_status::stopped;  // under mutex: as the bus was told
    std::condition_variable settled_changed;            // settled or finished
    music_snapshot shown;                     // the bus thread's own: what the bus has been told
    std::thread thread;
};

std::optional<music_snapshot> mpris_bus::take_published(bool& leave) {
    std::lock_guard hold(mutex);
    leave = leaving;
    return std::exchange(published, std::nullopt);
}

void mpris_bus::offer(sdbus::IObject& object) {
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
    // The music cannot be sought (CanSeek is false): as the interface says, seeking then has no
    // effect. It plays only its playlist.
    object.registerMethod("Seek").onInterface(PLAYER).withInputParamNames("Offset").implementedAs([](std::int64_t) {});
    object.registerMethod("SetPosition")
        .onInterface(PLAYER)
        .withInputParamNames("TrackId", "Position")
        .implementedAs([](const sdbus::ObjectPath&, std::int64_t) {});
    object.registerSignal("Seeked").onInterface(PLAYER).withParameters<std::int64_t>("Position");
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
                // No mode stops at the end of the list: "None" is the nearest, "Playlist".
                send(media_command::loop_playlist);
            } else {
                throw sdbus::Error("org.freedesktop.DBus.Error.InvalidArgs", "No such loop status: " + status);
            }
        });
    object.registerProperty("Shuffle")
        .onInterface(PLAYER)
        .withGetter([this] { return shuffled(shown); })
        .withSetter([this](const bool& on) { send(on ? media_command::shuffle_on : media_command::shuffle_off); });
    object.registerProperty("Metadata").onInterface(PLAYER).withGetter([this] { return metadata_of(shown); });
    object.registerProperty("Volume")
        .onInterface(PLAYER)
        .withGetter([this] { return shown.volume; })
        .withSetter([this](const double& volume) {
            if (!music.volume_settable) {
                throw sdbus::Error(
                    "org.freedesktop.DBus.Error.NotSupported",
                    "The game reads no typed commands: set its music volume in the game");
            }
            if (!std::isfinite(volume))
                throw sdbus::Error("org.freedesktop.DBus.Error.InvalidArgs", "No such volume");
            send(media_command::set_volume, volume);
        });
    object.registerProperty("Position").onInterface(PLAYER).withGetter([this] {
        return position_now();
    });
    object.registerProperty("Rate").onInterface(PLAYER).withGetter([] { return 1.0; });
    object.registerProperty("MinimumRate").onInterface(PLAYER).withGetter([] { return 1.0; });
    object.registerProperty("MaximumRate").onInterface(PLAYER).withGetter([] { return 1.0; });
    object.registerProperty("CanGoNext").onInterface(PLAYER).withGetter([this] { return shown.can_go_next; });
    object.registerProperty("CanGoPrevious").onInterface(PLAYER).withGetter([this] { return shown.can_go_previous; });
    object.registerProperty("CanPlay").onInterface(PLAYER).withGetter([this] { return shown.can_play; });
    object.registerProperty("CanPause").onInterface(PLAYER).withGetter([this] { return shown.can_pause; });
    object.registerProperty("CanSeek").onInterface(PLAYER).withGetter([] { return false; });
    // Each method is refused on its own where it does nothing; the desktop may always ask, and
    // reads this once.
    object.registerProperty("CanControl").onInterface(PLAYER).withGetter([] { return true; });
    object.finishRegistration();
}

void mpris_bus::serve(sdbus::IConnection& bus, sdbus::IObject& object) {
    for (;;) {
        bool leave = false;
        std::optional<music_snapshot> next = take_published(leave);
        if (leave) return;
        while (bus.processPendingRequest()) {
        }
        if (next) {
            const std::vector<std::string> changed = changed_properties(shown, *next);
            const bool started_anew = next->start != shown.start && next->title;
            shown = std::move(*next);
            {
                std::lock_guard hold(mutex);
                shown_status = shown.status;
            }
            if (!changed.empty()) object.emitPropertiesChangedSignal(PLAYER, changed);
            // A start of a track, the same file again too, moves the position back to its
            // beginning.
            if (started_anew)
                object.emitSignal("Seeked").onInterface(PLAYER).withArguments(position_now());
        }
        const sdbus::IConnection::PollData wanted = bus.getEventLoopPollData();
        pollfd fds[] = {{wanted.fd, wanted.events, 0}, {wake.get(), POLLIN, 0}};
        if (::poll(fds, 2, wanted.getPollTimeout()) < 0 && errno != EINTR) {
            throw sdbus::Error("org.freedesktop.DBus.Error.Failed", "poll failed");
        }
        if ((fds[1].revents & POLLIN) != 0) wake.drain();
    }
}

void mpris_bus::settle() {
    {
        std::lock_guard hold(mutex);
        settled = true;
    }
    settled_changed.notify_all();
}

// Takes the player's name, or, when another player holds it (another launcher on the same bus),
// the instance name the interface advises.
void mpris_bus::join_bus(sdbus::IConnection& bus) {
    try {
        bus.requestName(MPRIS_BUS_NAME);
    } catch (const sdbus::Error& e) {
        if (e.getName() != "org.freedesktop.DBus.Error.FileExists") throw;
        bus.requestName(std::string(MPRIS_BUS_NAME) + ".instance" + std::to_string(::getpid()));
    }
}

void mpris_bus::run() {
    std::unique_ptr<sdbus::IConnection> bus;
    std::unique_ptr<sdbus::IObject> object;
    bool joined = false;
    try {
        bus = sdbus::createSessionBusConnection();
        bus->setMethodCallTimeout(CALL_TIMEOUT_MICROSECONDS);
        object = sdbus::createObject(*bus, OBJECT_PATH);
        offer(*object);
        // The properties are right before anyone can find the player by its name.
        bool leave = false;
        if (auto first = take_published(leave)) shown = std::move(*first);
        {
            std::lock_guard hold(mutex);
            shown_status = shown.status;
        }
        if (!leave) {
            join_bus(*bus);
            joined = true;
        }
    } catch (const sdbus::Error& e) {
        say("[DEBUG] No media keys: " + e.getMessage());
    } catch (const std::exception& e) {
        say(std::string("[DEBUG] No media keys: ") + e.what());
    }
    settle();
    if (joined) {
        try {
            serve(*bus, *object);
        } catch (const sdbus::Error& e) {
            say("[DEBUG] The media keys have stopped: " + e.getMessage());
        } catch (const std::exception& e) {
            say(std::string("[DEBUG] The media keys have stopped: ") + e.what());
        }
    }
    // Leaving the bus flushes what is still to be sent, which a bus that does not answer never
    // takes: the launcher does not wait for it (see leave()).
    object.reset();
    bus.reset();
    {
        std::lock_guard hold(mutex);
        finished = true;
    }
    settled_changed.notify_all();
}

namespace {

std::shared_ptr<mpris_bus> join(mpris_service::event_sink post, line_output& output,
                                mpris_service::music_link music) {
    auto bus = std::make_shared<mpris_bus>(std::move(post), output, std::move(music));
    bus->start();
    return bus;
}

void publish(mpris_bus& bus, const music_snapshot& snapshot) { bus.publish(snapshot); }

void leave(mpris_bus& bus) { bus.leave(); }

}  // namespace

}  // namespace q3al

extern "C" __attribute__((visibility("default"))) const q3al::mpris_entries* q3al_mpris_entries() {
    static const q3al::mpris_entries entries{&q3al::join, &q3al::publish, &q3al::leave};
    return &entries;
}
