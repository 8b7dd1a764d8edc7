// What the music is doing, as the desktop's now-playing display and media keys see it. The loop
// makes one after each step from the state and hands it on when it changed; whoever shows it only
// reads it and never reaches into the state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/launcher_state.h"

namespace q3al {

struct music_snapshot {
    music_status status = music_status::stopped;
    // The start of the track shown (it tells two starts of one file apart); 0 before any.
    std::uint64_t start = 0;
    // The file's own title tag, else the title the game's console announces (the file's stem).
    std::optional<std::string> title;
    std::optional<std::string> artist;  // the file's tags, where it has them
    std::optional<std::string> album;
    std::optional<std::string> path;    // the file of the track last started
    std::optional<double> length;       // in seconds, where the decoder knows it
    double volume = 0.5;                // the fraction the music plays at, at most 1.0
    play_mode mode = play_mode::shuffle;
    // What the music controls would do now: the same gate as the keys in the game.
    bool can_go_next = false;
    bool can_go_previous = false;
    bool can_play = false;
    bool can_pause = false;

    bool operator==(const music_snapshot&) const = default;
};

// The music as the desktop sees it, made from the state after a step.
music_snapshot snapshot_music(const launcher_state& state);

}  // namespace q3al
