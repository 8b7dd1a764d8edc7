// The media keys as a module of their own on Linux (q3a-launcher-desktop.so), loaded once the game
// runs: sd-bus and its libraries need not be loaded before the game starts.
#pragma once

#include <memory>

#include "media_keys/mpris_service.h"

namespace q3al {

// What mpris_service does, carried out by the module.
struct mpris_entries {
    // Joins the session bus as mpris_service's constructor says.
    std::shared_ptr<mpris_bus> (*join)(mpris_service::event_sink post, line_output& output,
                                       mpris_service::music_link music);
    void (*publish)(mpris_bus& bus, const music_snapshot& snapshot);
    // Leaves the bus as mpris_service's destructor says.
    void (*leave)(mpris_bus& bus);
};

inline constexpr const char* MPRIS_ENTRIES_ENTRY = "q3al_mpris_entries";

}  // namespace q3al

// The module's entry point, found by the name MPRIS_ENTRIES_ENTRY.
extern "C" const q3al::mpris_entries* q3al_mpris_entries();
