// The playback operations. Each runs as one step under the state lock, so they may be called from
// any thread, and nest.
#pragma once

#include <string>
#include <string_view>

namespace q3al {

void play_current();
void next_track();
void previous_track();
void stop_playback();
void toggle_pause();
void change_mode();

// Thread bodies: the playlist watcher re-reads the playlist when its file changes (every 1.0 s),
// the track watcher advances when a track has ended by itself (every 0.1 s).
void playlist_watcher(const std::string& path);
void track_watcher();

// The track title as the console may safely print it: a file name is outside input, and the
// engine would run what follows a ";" or a line break in an "echo" as a command of its own.
std::string console_safe_title(std::string_view title);

// The text that announces a title in the game console.
std::string announcement_command(std::string_view title);

}  // namespace q3al
