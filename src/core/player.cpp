#include "core/player.h"

#include <cstdio>

#include "core/console_commands.h"
#include "core/playlist.h"
#include "core/questions.h"
#include "support/text.h"

namespace q3al {

namespace {

constexpr double ANNOUNCE_DELAY = 0.1;
// A track that ends sooner than this after its start has ended at once.
constexpr std::chrono::milliseconds AT_ONCE{500};
constexpr int ENDS_AT_ONCE = 3;
// How much sooner than its declared length a track must end, at least, to be cut short.
constexpr double CUT_SHORT_MARGIN = 1.0;

// A new track's volume question goes out with its title, in one line; a track whose start takes
// longer than this (or fails) has it go out alone.
constexpr double TITLE_WAIT = 1.0;


// Next, previous and the pause first ask the game for its music volume, so that the music
// follows it: at once, or with the title of the track started (`delay`). A question already on its
// way is not typed again: the engine reads its console a character or two a frame, and every byte
// typed shows on the player's screen.
void ask_for_volume(step_context& step, const char* setting, double delay = 0) {
    const std::optional<question>& waiting = step.state.volume_question;
    if (waiting && (!waiting->asked || waiting->awaited(step.now))) return;
    ask(step, question_kind::volume, setting, delay);
}

std::size_t moved(std::size_t index, int direction, std::size_t size) {
    return direction > 0 ? (index + 1) % size : (index + size - 1) % size;
}

// Asks the music output for the entry at `playlist_index`, or the first after it that has not
// failed before; after a whole round without one, the attempt ends in silence.
void try_current_entry(step_context& step) {
    launcher_state& state = step.state;
    play_attempt& attempt = *state.attempt;
    const std::size_t size = state.playlist.size();
    while (attempt.looked_at < size) {
        ++attempt.looked_at;
        const std::string& path = state.playlist[state.playlist_index];
        if (!state.unplayable.contains(path)) {
            step.out.add(actions::play{path, state.volume, ++state.music_decisions, attempt.serial});
            state.start_pending = true;
            return;
        }
        state.playlist_index = moved(state.playlist_index, attempt.direction, size);
    }
    step.out.print("[DEBUG] No playable track in the playlist.");
    state.attempt.reset();
    state.start_pending = false;
}

void start_attempt(step_context& step, int direction) {
    launcher_state& state = step.state;
    if (state.playlist.empty()) return;
    state.attempt = play_attempt{++state.attempts, direction, 0};
    try_current_entry(step);
}

void step_track(step_context& step, int direction, const char* volume_setting) {
    launcher_state& state = step.state;
    if (state.playlist.empty()) return;
    ask_for_volume(step, volume_setting, TITLE_WAIT);
    if (state.current_mode != play_mode::loop) {
        state.playlist_index = moved(state.playlist_index, direction, state.playlist.size());
    }
    // In "loop" mode a file that cannot be played gives way to the entries after it.
    start_attempt(step, direction);
}

}  // namespace

play_mode next_mode(play_mode mode) {
    switch (mode) {
        case play_mode::sequential: return play_mode::shuffle;
        case play_mode::shuffle: return play_mode::loop;
        case play_mode::loop: break;
    }
    return play_mode::sequential;
}

// As step_track and try_current_entry go: the loop mode stays on its entry, and entries that failed
// before are passed over.
std::optional<std::string> track_a_key_starts(const launcher_state& state, int direction) {
    const std::size_t size = state.playlist.size();
    if (size == 0) return std::nullopt;
    std::size_t index = state.playlist_index % size;
    if (state.current_mode != play_mode::loop) index = moved(index, direction, size);
    for (std::size_t looked = 0; looked < size; ++looked) {
        if (!state.unplayable.contains(state.playlist[index])) return state.playlist[index];
        index = moved(index, direction, size);
    }
    return std::nullopt;
}

std::string console_safe_title(std::string_view title) {
    std::string safe;
    std::size_t pos = 0;
    while (pos < title.size()) {
        const std::size_t start = pos;
        const char32_t c = next_code_point(title, pos);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;  // control characters, line breaks included
        safe.append(title.substr(start, pos - start));
    }
    return safe;
}

std::string announcement_command(std::string_view title) {
    // Three empty lines first push what the console showed before out of the four lines the game
    // shows in the top corner, so that the title stands alone there.
    return join_commands(
        {"echo", "echo", "echo", echo_command("Playing: " + console_safe_title(title))});
}

// Whether the file exists and what it decodes to is found out by the music output, which reports
// a start that worked as events::track_started and one that did not as events::track_failed.
void play_current(step_context& step) { start_attempt(step, +1); }

// Players move and rename their music all the time: a file that cannot be played is named once,
// and the next entry is tried in its place. The track sounding meanwhile sounds on.
void on_track_failed(step_context& step, const events::track_failed& failed) {
    launcher_state& state = step.state;
    step.out.print("[DEBUG] Cannot play " + failed.path + ": " + failed.reason);
    // A start made for an earlier list says nothing of the files of this one.
    if (failed.attempt >= state.first_attempt_of_list) state.unplayable.insert(failed.path);
    // A start that another has replaced, or that a new playlist has ended, goes no further.
    if (!state.attempt || state.attempt->serial != failed.attempt) return;
    if (state.playlist[state.playlist_index] != failed.path)
        return;  // the index was moved meanwhile
    state.playlist_index =
        moved(state.playlist_index, state.attempt->direction, state.playlist.size());
    try_current_entry(step);
}

void on_music_folder_changed(step_context& step) {
    launcher_state& state = step.state;
    state.unplayable.clear();
    // A start made before the change says nothing of the files as they are now.
    state.first_attempt_of_list = state.attempts + 1;
}

void on_track_started(step_context& step, const events::track_started& started) {
    launcher_state& state = step.state;
    // Replaced or stopped since it was decided: the music output has been told so after it.
    if (started.decision != state.music_decisions) return;
    state.start_pending = false;
    state.attempt.reset();
    state.music = music_status::playing;
    state.music_generation = started.generation;
    state.current_song = track_stem(started.path);
    state.current_track = started.path;
    state.track_length = started.length;
    state.current_tags = started.tags;
    state.track_started_at = step.now;
    step.out.print("[DEBUG] Playing: " + *state.current_song + " at volume " + float_text(state.volume));
    // The announcement belongs to this start: a track that replaces it or a stop before it goes
    // out leaves it unsaid, so two quick starts announce the second title, once.
    step.out.after(ANNOUNCE_DELAY, {timer_kind::announce});
}

void announce_title(step_context& step) {
    if (!step.state.current_song) return;
    // The track's volume question goes first in the title's line: its answer comes soonest, and
    // the empty lines push it out of sight. A title the game has not read yet when the next one
    // comes is dropped, its question with it: only the track that plays is worth showing.
    std::string line;
    std::uint64_t serial = 0;
    if (const question* volume = type_within_line(step, question_kind::volume)) {
        line = volume->text;
        serial = volume->serial;
    }
    append_command(line, announcement_command(*step.state.current_song));
    step.out.send(line, text_role::title, serial);
}

// A file that declares no length and is cut short may start and end at once, again and again,
// with every next it gets: after ENDS_AT_ONCE such ends in a row it is named and passed over like
// a file that cannot be played. A short track between longer ones, or one of a round of short
// ones, ends at once only once in a row.
void note_quick_end(step_context& step, std::chrono::steady_clock::duration played) {
    launcher_state& state = step.state;
    if (played >= AT_ONCE) {
        state.ended_at_once.reset();
        state.ends_at_once = 0;
        return;
    }
    if (state.ended_at_once != state.current_track) {
        state.ended_at_once = state.current_track;
        state.ends_at_once = 0;
    }
    if (++state.ends_at_once < ENDS_AT_ONCE) return;
    step.out.print("[DEBUG] Cannot play " + *state.current_track + ": it ended at once (it may be cut short)");
    state.unplayable.insert(*state.current_track);
    state.ended_at_once.reset();
    state.ends_at_once = 0;
}

std::string tenths(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

// A file that ends well before the length it declares is cut short: it is named at its first end
// and passed over. One that declares a short length is short, and plays every time. "Well before"
// is before half its length and a second early at least: the end reaches the loop a little before
// the last sound does, and an MP3 without a header that counts its frames declares only an
// estimate of its length.
void note_end(step_context& step) {
    launcher_state& state = step.state;
    if (!state.track_started_at || !state.current_track) return;
    const auto played = step.now - *state.track_started_at;
    if (!state.track_length) {
        note_quick_end(step, played);
        return;
    }
    state.ended_at_once.reset();
    state.ends_at_once = 0;
    const double seconds = std::chrono::duration<double>(played).count();
    if (seconds > *state.track_length / 2 || *state.track_length - seconds < CUT_SHORT_MARGIN)
        return;
    step.out.print("[DEBUG] Cannot play " + *state.current_track + ": it ended after " +
                   tenths(seconds) + " s of the " + tenths(*state.track_length) +
                   " s it declares (it is cut short)");
    state.unplayable.insert(*state.current_track);
}

void on_track_ended(step_context& step, const events::track_ended& ended) {
    launcher_state& state = step.state;
    // A stop, a pause, or a track already replaced by the next one is no end of a track.
    if (ended.generation != state.music_generation || state.music != music_status::playing) return;
    state.music = music_status::stopped;
    note_end(step);
    step.out.print("[DEBUG] Track finished. Advancing to next track.");
    next_track(step);
}

void next_track(step_context& step) { step_track(step, +1, "s_musicvolume"); }

void previous_track(step_context& step) { step_track(step, -1, "s_musicVolume"); }

void stop_playback(step_context& step) {
    step.out.add(actions::stop{});
    ++step.state.music_decisions;
    step.state.start_pending = false;
    // A start under way that fails after the stop tries no further entry.
    step.state.attempt.reset();
    step.state.music = music_status::stopped;
}

void toggle_pause(step_context& step) {
    launcher_state& state = step.state;
    if (state.playlist.empty()) return;
    ask_for_volume(step, "s_musicVolume");
    if (state.music == music_status::playing) {
        step.out.add(actions::pause{});
        state.music = music_status::paused;
    } else {
        // Resuming with nothing paused changes nothing that sounds.
        step.out.add(actions::resume{});
        if (state.music == music_status::paused) state.music = music_status::playing;
    }
}

void change_mode(step_context& step) { set_mode(step, next_mode(step.state.current_mode)); }

void set_mode(step_context& step, play_mode mode) {
    launcher_state& state = step.state;
    state.current_mode = mode;
    step.out.print(std::string("[DEBUG] Mode changed to: ") + mode_text(mode));
    step.out.send(std::string("echo _musicmode ") + mode_text(mode));
    // The list is read again (reported as events::playlist_read): entering "shuffle" reshuffles
    // it, leaving it restores the file's order.
    step.out.add(actions::read_playlist{state.playlist_path});
}

}  // namespace q3al
