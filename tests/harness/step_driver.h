// Runs the launcher's decisions the way the shell does, on a clock the test moves: timers fall
// due when the test advances past them, list files come from a map, and the music output is a
// model that knows which tracks exist. No threads, no audio, no sleeps.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/steps.h"
#include "music/music_output.h"

namespace q3al::test {

class step_driver {
public:
    step_driver();

    launcher_state state{1};  // a fixed seed: the same shuffles every run

    // The outside world.
    std::set<std::string> tracks;                         // files the music output can play
    std::map<std::string, double> lengths;                // the lengths they declare, where they do
    std::map<std::string, std::set<std::string>> lists;   // list files by path; absent: missing
    std::map<std::string, playlist_file> playlists;       // playlist files by path
    // What the music output makes of a start: the outcome, or nothing to leave it to the model,
    // which plays `tracks` and finds no other file. A test hands in a real output here.
    std::function<std::optional<play_outcome>(const std::string& path, double volume)> play_with;

    // The game reads each question as soon as it is typed, unless the test holds its reading back:
    // then the questions typed wait, unread, until read_questions() or lose_questions().
    bool game_reads = true;
    void read_questions();
    // The texts of the questions waiting never reach the game (a full queue, the game's end).
    void lose_questions();

    // The music output reports each start at once, unless the test holds its reports back: then
    // the starts and failures wait until report_music(), as a slow load would leave them.
    bool music_reports = true;
    void report_music();

    // What came out, since the last clear().
    std::vector<std::string> sent;
    std::vector<std::string> printed;
    std::vector<std::string> music;  // "play <path> <volume>", "stop", "pause", "resume", "volume <v>"
    // For an engine followed through its log: the files written, the config reads and the server
    // questions, carried out by the test.
    std::vector<action> log_actions;

    // The music output's model.
    bool busy() const { return busy_; }
    std::optional<std::string> sounding() const { return busy_ ? std::optional(track_) : std::nullopt; }
    double device_volume = 0;

    // Events, at the present time.
    void line(const std::string& text);
    void lines(const std::vector<std::string>& texts);
    void deliver(event e);
    // Tracks that the music output can play, as the playlist in this order.
    void use_playlist(const std::vector<std::string>& paths);
    // A question of `kind` typed now and awaiting its answer, as if the launcher had asked it.
    void awaiting(question_kind kind, const std::string& text);
    // Runs one decision (a player operation, say) as a step of its own: its timers are stamped as
    // a step stamps them.
    void decide(const std::function<void(step_context&)>& decision);
    // The track sounding now ends by itself, as the track watcher would report it.
    void end_track();
    // Moves the clock, delivering every timer that falls due on the way at its own time.
    void advance(double seconds);
    // Moves the clock until no timer is left within `limit` seconds.
    void settle(double limit = 10.0);

    // The timers set and not fallen due yet, in the order they were set.
    std::vector<timer_purpose> pending_timers() const;

    double elapsed() const;
    void clear();
    bool printed_line(const std::string& text) const;
    int count_sent(const std::string& text) const;

private:
    struct timer {
        std::chrono::steady_clock::time_point due;
        std::uint64_t order;
        timer_purpose purpose;
    };
    void carry_out(const std::vector<action>& actions);

    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point now_;
    std::vector<timer> timers_;
    std::vector<std::uint64_t> unread_;
    std::vector<event> music_held_;
    std::uint64_t timers_set_ = 0;
    std::uint64_t generation_ = 0;
    bool busy_ = false;
    bool paused_ = false;
    std::string track_;
};

// A playlist file read whole, with these entries.
playlist_file whole_playlist(std::vector<std::string> entries);

// A case's description as a test name: letters and digits, the rest as underscores.
std::string case_name(const std::string& description);

}  // namespace q3al::test
