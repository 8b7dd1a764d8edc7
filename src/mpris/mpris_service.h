// The launcher's music on the desktop's session bus, as a media player (MPRIS): the media keys and
// the play modes come in as events for the loop, and the now-playing display is told what the
// loop has published. It never touches the launcher's state, and nothing in the launcher waits on
// the bus. Only Linux has it; elsewhere it does nothing.
#pragma once

#include <functional>
#include <memory>

#include "state/diagnostics.h"
#include "state/music_snapshot.h"
#include "state/steps.h"

namespace q3al {

class mpris_service {
public:
    using event_sink = std::function<void(event)>;

    // Joins the session bus on a thread of its own and takes the player's name there; without a
    // session bus it says so in one line on `output` and does nothing more. `post` hands an event
    // to the loop.
    mpris_service(event_sink post, line_output& output);
    // Leaves the bus and joins its thread.
    ~mpris_service();
    mpris_service(const mpris_service&) = delete;
    mpris_service& operator=(const mpris_service&) = delete;

    // The music as it is now; any thread, never waits on the bus. The bus is told what changed.
    void publish(const music_snapshot& snapshot);

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

// The name the player owns on the session bus.
inline constexpr const char* MPRIS_BUS_NAME = "org.mpris.MediaPlayer2.q3a_launcher";

}  // namespace q3al
