// The launcher's music on the desktop's session bus, as a media player (MPRIS): the media keys and
// the play modes come in as events for the loop, and the now-playing display is told what the
// loop has published. It never touches the launcher's state, and nothing in the launcher waits on
// the bus. Only Linux has it; elsewhere it does nothing.
#pragma once

#include <functional>
#include <memory>

#include "core/music_snapshot.h"
#include "core/steps.h"
#include "support/diagnostics.h"

namespace q3al {

// The service on the bus, and its thread.
struct mpris_bus;

class mpris_service {
public:
    using event_sink = std::function<void(event)>;

    // What the desktop reads of the music besides the loop's snapshots, and what it may set.
    struct music_link {
        // Where the track sounding or paused is, in seconds, as its decoder tells it; any thread,
        // never waiting on a load. Nothing: always 0.
        std::function<double()> position;
        // Whether the launcher can type the desktop's volume into the game; where it cannot
        // (Windows), setting the volume is refused with an error.
        bool volume_settable = true;
    };

    // Joins the session bus on a thread of its own and takes the player's name there (the
    // instance name the interface advises when another player holds it); without a session bus,
    // or with one that does not answer within a second, it says so in one line on `output` and
    // the launcher goes on. `post` hands an event to the loop.
    mpris_service(event_sink post, line_output& output, music_link music);
    // Leaves the bus. A bus that does not answer holds this a second at most: the thread is then
    // left to end on its own, and touches neither the music nor the output any more.
    ~mpris_service();
    mpris_service(const mpris_service&) = delete;
    mpris_service& operator=(const mpris_service&) = delete;

    // The music as it is now; any thread, never waits on the bus. The bus is told what changed.
    void publish(const music_snapshot& snapshot);

private:
    std::shared_ptr<mpris_bus> bus_;  // nothing where there is no service
};

// The name the player owns on the session bus; when another player holds it, the instance name
// MPRIS_BUS_NAME ".instance<pid>".
inline constexpr const char* MPRIS_BUS_NAME = "org.mpris.MediaPlayer2.q3a_launcher";

}  // namespace q3al
