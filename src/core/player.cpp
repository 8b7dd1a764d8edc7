#include "core/player.h"

#include <cstdio>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/console_commands.h"
#include "core/playlist.h"
#include "core/questions.h"
#include "support/text.h"

namespace q3al {

namespace {

constexpr double ANNOUNCE_DELAY = 0.1;
// How many entries one play may try in turn, should the first ones fail: each is one failed open
// for the music output, and one line for the loop.
constexpr std::size_t PLAY_BATCH = 64;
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
    const std::optional<question>& waiting = current_question(step.state, question_kind::volume);
    if (waiting && (!waiting->asked || waiting->awaited(step.now))) return;
    ask(step, question_kind::volume, setting, delay);
}

std::size_t moved(std::size_t index, int direction, std::size_t size) {
    return direction > 0 ? (index + 1) % size : (index + size - 1) % size;
}

// The track sounding now, which sounds on while another is started.
std::optional<phase::playing> sounding(const music_phase& music) {
    if (const auto* playing = std::get_if<phase::playing>(&music)) return *playing;
    if (const auto* start = std::get_if<phase::starting>(&music)) return start->sounding;
    return std::nullopt;
}

// A start that is over without a new track: what sounded before sounds on, or nothing does.
void end_start(launcher_state& state, const phase::starting& start) {
    if (start.sounding) {
        state.music = *start.sounding;
    } else {
        state.music = phase::stopped{};
    }
}

// The entries after the one at `playlist_index` that the same play goes on to, should that one
// fail: the next ones of this round that have not failed before, each file once, PLAY_BATCH in all
// at most.
std::vector<std::string> entries_after(const launcher_state& state, const play_attempt& attempt) {
    std::vector<std::string> then;
    const std::size_t size = state.playlist.size();
    std::size_t index = state.playlist_index;
    std::unordered_set<std::string_view> taken{state.playlist[index]};
    for (std::size_t looked = attempt.looked_at; looked < size && then.size() + 1 < PLAY_BATCH;
         ++looked) {
        index = moved(index, attempt.direction, size);
        const std::string& path = state.playlist[index];
        if (state.unplayable.contains(path) || !taken.insert(path).second) continue;
        then.push_back(path);
    }
    return then;
}

// Asks the music output for the entry at `playlist_index`, or the first after it that has not
// failed before, and for the next ones in turn should it fail; after a whole round without one,
// the attempt ends in silence. Passing over the entries that failed before costs no event each,
// and those that fail now cost one event a batch: a playlist of thousands of missing files is
// gone through in a few steps.
void try_current_entry(step_context& step, phase::starting& start) {
    launcher_state& state = step.state;
    play_attempt& attempt = *start.attempt;
    const std::size_t size = state.playlist.size();
    while (attempt.looked_at < size) {
        ++attempt.looked_at;
        const std::string& path = state.playlist[state.playlist_index];
        if (!state.unplayable.contains(path)) {
            start.decision = state.decision = state.next_serial();
            // The failure of this play is told by its decision.
            step.out.add(actions::play{path, state.volume, start.decision, start.decision,
                                       entries_after(state, attempt)});
            return;
        }
        state.playlist_index = moved(state.playlist_index, attempt.direction, size);
    }
    step.out.print("[DEBUG] No playable track in the playlist.");
    end_start(state, start);
}

// A file the music output could not play is named, and passed over from now on.
void note_failure(step_context& step, const std::string& path, const std::string& reason,
                  std::uint64_t attempt) {
    launcher_state& state = step.state;
    step.out.print("[DEBUG] Cannot play " + path + ": " + reason);
    // A play decided for an earlier list says nothing of the files of this one.
    if (attempt >= state.list_since) state.unplayable.insert(path);
}

// A play that passed over entries before the one it started: the index follows it there.
void move_to_started(launcher_state& state, const events::track_started& started) {
    const auto* start = std::get_if<phase::starting>(&state.music);
    const std::size_t size = state.playlist.size();
    if (started.passed_over.empty() || start == nullptr || !start->attempt || size == 0 ||
        state.playlist[state.playlist_index] != started.passed_over.front().path)
        return;
    for (std::size_t looked = 0;
         looked < size && state.playlist[state.playlist_index] != started.path; ++looked)
        state.playlist_index = moved(state.playlist_index, start->attempt->direction, size);
}

void start_attempt(step_context& step, int direction) {
    launcher_state& state = step.state;
    if (state.playlist.empty()) return;
    state.music = phase::starting{0, play_attempt{direction, 0}, sounding(state.music)};
    try_current_entry(step, std::get<phase::starting>(state.music));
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
    for (const play_failure& before : failed.passed_over)
        note_failure(step, before.path, before.reason, failed.attempt);
    note_failure(step, failed.path, failed.reason, failed.attempt);
    // A start that another has replaced, or that a stop has ended, goes no further.
    auto* start = std::get_if<phase::starting>(&state.music);
    if (start == nullptr || start->decision != failed.attempt) return;
    // A new playlist has ended the attempt, or the index was moved meanwhile: the start is over.
    const std::string& first =
        failed.passed_over.empty() ? failed.path : failed.passed_over.front().path;
    if (!start->attempt || state.playlist.empty() ||
        state.playlist[state.playlist_index] != first) {
        end_start(state, *start);
        return;
    }
    state.playlist_index =
        moved(state.playlist_index, start->attempt->direction, state.playlist.size());
    // The rest of the play's files are passed over as failed before.
    try_current_entry(step, *start);
}

void on_music_folder_changed(step_context& step) {
    launcher_state& state = step.state;
    state.unplayable.clear();
    // A play decided before the change says nothing of the files as they are now.
    state.list_since = state.next_serial();
}

void on_track_started(step_context& step, const events::track_started& started) {
    launcher_state& state = step.state;
    for (const play_failure& before : started.passed_over)
        note_failure(step, before.path, before.reason, started.decision);
    // Replaced or stopped since it was decided: the music output has been told so after it.
    if (started.decision != state.decision) return;
    move_to_started(state, started);
    state.music = phase::playing{started.generation, step.now};
    state.current_song = track_stem(started.path);
    state.current_track = started.path;
    state.track_generation = started.generation;
    state.track_length = started.length;
    state.current_tags = started.tags;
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
void note_end(step_context& step, const phase::playing& ended) {
    launcher_state& state = step.state;
    if (!state.current_track) return;
    const auto played = step.now - ended.since;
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

// A track's own end. While the map's verdict is out the next track waits for it: on a map that
// turns out to be no arena, or a blacklisted one, no music may sound, not even for a moment.
void on_track_ended(step_context& step, const events::track_ended& ended) {
    launcher_state& state = step.state;
    if (auto* start = std::get_if<phase::starting>(&state.music)) {
        // The track before ended while the next was being started: nothing sounds meanwhile.
        if (start->sounding && start->sounding->generation == ended.generation)
            start->sounding.reset();
        return;
    }
    // A stop, a pause, or a track already replaced by the next one is no end of a track.
    const auto* playing = std::get_if<phase::playing>(&state.music);
    if (playing == nullptr || playing->generation != ended.generation) return;
    note_end(step, *playing);
    if (state.verdict_out()) {
        state.music = phase::held{hold_reason::verdict};
        step.out.print("[DEBUG] Track finished. The next track waits for this map's check.");
        return;
    }
    state.music = phase::stopped{};
    step.out.print("[DEBUG] Track finished. Advancing to next track.");
    next_track(step);
}

void next_track(step_context& step) { step_track(step, +1, "s_musicvolume"); }

void previous_track(step_context& step) { step_track(step, -1, "s_musicVolume"); }

void stop_playback(step_context& step) {
    step.out.add(actions::stop{});
    // A start under way that fails or starts after the stop changes nothing: the stop stands.
    step.state.decision = step.state.next_serial();
    step.state.music = phase::stopped{};
}

void toggle_pause(step_context& step) {
    launcher_state& state = step.state;
    if (state.playlist.empty()) return;
    ask_for_volume(step, "s_musicVolume");
    if (const auto* playing = std::get_if<phase::playing>(&state.music)) {
        step.out.add(actions::pause{});
        state.music = phase::paused{*playing};
    } else if (auto* start = std::get_if<phase::starting>(&state.music); start && start->sounding) {
        // The track sounding while the next is loaded is paused; the next replaces it.
        step.out.add(actions::pause{});
        start->sounding.reset();
    } else {
        // Resuming with nothing paused changes nothing that sounds.
        step.out.add(actions::resume{});
        if (const auto* paused = std::get_if<phase::paused>(&state.music))
            state.music = paused->track;
    }
}

void pause_with_job(step_context& step) {
    launcher_state& state = step.state;
    const auto* playing = std::get_if<phase::playing>(&state.music);
    if (playing == nullptr) return;
    step.out.add(actions::pause{});
    state.music = phase::paused{*playing, true};
}

void resume_with_job(step_context& step) {
    launcher_state& state = step.state;
    const auto* paused = std::get_if<phase::paused>(&state.music);
    if (paused == nullptr || !paused->with_job) return;
    step.out.add(actions::resume{});
    state.music = paused->track;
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
