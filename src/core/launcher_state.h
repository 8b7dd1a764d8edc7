// The one record of run-time state. The shell's event loop owns it; nothing reaches it through a
// global, and every field is read and changed only inside a step, on the loop.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/log_following_state.h"

namespace q3al {

// How the playlist is walked: in the file's order, in an order shuffled when the list is read, or
// the same track again and again. Each goes round the list; none stops at its end.
enum class play_mode { sequential, shuffle, loop };

// The mode as the player reads it in the game's console and in the launcher's messages.
constexpr const char* mode_text(play_mode mode) {
    switch (mode) {
        case play_mode::sequential: return "sequential";
        case play_mode::shuffle: return "shuffle";
        case play_mode::loop: break;
    }
    return "loop";
}

// The mod the game runs, as its answers to the mod question have told: unknown until the first
// answer, Rocket Arena 3 (any mod folder whose name begins with "arena") or another one.
enum class game_mod { unknown, other, arena };

// What the launcher has made of the map loaded last: one verdict per load.
enum class map_verdict {
    loading,  // the engine loads its game code to enter a map from the menus
    // A map finished loading while the mod was still being asked for (a map named on the command
    // line loads before the game answers): it is followed once the answer names the arena mod.
    awaiting_mod,
    asked,        // loaded under Rocket Arena 3: its arena is asked for, and the verdict is out
    arena,        // an arena that is not blacklisted, or a map in the override list
    blacklisted,  // an arena the blacklist names
    other,        // a map that is no arena, or one left for another mod
    unknown,      // its check went unanswered: taken for a map that is no arena
};

// The map the player is on, or is about to be on.
struct map_load {
    map_verdict verdict = map_verdict::loading;
    // A map loaded straight from an arena map plays as that one did (its keys work) until its own
    // verdict comes.
    bool arena_meanwhile = false;

    bool operator==(const map_load&) const = default;
};

// The arena an "arena0" answer named last, and its verdict (asked while its blacklist is read),
// kept for the same arena loaded again.
struct arena_seen {
    std::string answer;
    map_verdict verdict = map_verdict::asked;
};

using steady_time = std::chrono::steady_clock::time_point;

// What the launcher asks the game: the active mod, the music volume, the arena of the loaded map,
// and the server status of a map that reports no arena.
enum class question_kind { mod, volume, arena, status };

// The situation of the game and the music, as counters that move on with every change.
struct situation {
    std::uint64_t activation = 0;  // the arena mod became active, or stopped being so
    std::uint64_t map_load = 0;    // a map of the mod has loaded
    std::uint64_t track = 0;       // the music was started or stopped
    std::uint64_t hold = 0;        // the wait of the start held for the volume; 0: none held
    std::uint64_t question = 0;    // the number of the current question of a kind; 0: none
    std::uint64_t log_wait = 0;    // the wait of a question held for the engine's log; 0: none

    bool operator==(const situation&) const = default;
};

// What a deferred decision is about: the parts of the situation whose change makes it void.
struct ties {
    bool activation = false;
    bool map_load = false;
    bool track = false;
    bool hold = false;
    std::optional<question_kind> question{};  // the current question of this kind
    // The wait of the question of this kind held for better news from the engine's log (an
    // engine followed through its log).
    std::optional<question_kind> log_wait{};

    bool operator==(const ties&) const = default;
};

// The moment of a deferred decision (a timer, a question, a list read for a map): what it is
// about, and the situation it was made in as far as that goes. It counts as long as those parts
// are unchanged (`still_counts`); one that was never stamped counts for nothing.
struct stamp {
    ties about{};
    std::optional<situation> made_in{};

    bool operator==(const stamp&) const = default;
};

// One question typed into the game's console. It belongs to its moment (the map load that raised
// it, for the arena and the server status). A newer question of the same kind replaces it, and
// only an answer that comes while it is current, after it was typed and before `answer_by`,
// settles it. Its time to be answered starts when the game has read it: a game that loads a map,
// or is stopped, has not even seen it before.
struct question {
    question_kind kind;
    std::string text;                  // what is typed: "fs_game", "s_musicVolume", ...
    std::uint64_t serial = 0;          // tells this question from any other
    stamp moment{};                    // for the arena and the server status, the map load
    std::optional<steady_time> asked;  // when it was typed; nothing while its delay runs
    std::optional<steady_time> answer_by;  // nothing until the game has read it
    steady_time due{};  // when its delay runs out

    bool read() const { return answer_by.has_value(); }
    bool awaited(steady_time now) const { return asked && (!answer_by || now < *answer_by); }
};

// What a held start is to do once it may: start the current track, or the next one.
enum class held_start { current_track, next_track };

// What a music file says of itself in its tags, for the desktop's now-playing display; each is
// absent where the file has no such tag.
struct track_tags {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;

    bool operator==(const track_tags&) const = default;
};

// What a start of the music waits for: the map's verdict, or the game's music volume (so that
// the first track never sounds at the launcher's own default first).
enum class hold_reason { verdict, volume };

// What the music output is doing, as the decisions made so far have left it.
enum class music_status { stopped, playing, paused };

// A start of the music under way: the entries of the playlist are tried one after the other, in
// the direction it goes, each once at most, until one sounds.
struct play_attempt {
    int direction = 1;          // +1 or -1
    std::size_t looked_at = 0;  // entries tried or passed over so far
};

// The music's phase: one value, whose moves are in player.cpp (start, play, pause, stop, a
// track's end) and music_holds.cpp (the holds).
namespace phase {
struct stopped {};
// A start held back until the map's verdict or the game's volume has come. `wait` numbers the
// wait for the volume once the game has read its question (0 before): an older wait ends none.
struct held {
    hold_reason until;
    held_start start = held_start::next_track;
    std::uint64_t wait = 0;
};
// A track sounds: the music output's start `generation`, told at `since`.
struct playing {
    std::uint64_t generation = 0;
    steady_time since{};
};
// A play is decided (`decision`) and the music output has not reported it yet. The entries are
// tried while `attempt` goes on (a new playlist ends it); the track that sounded before sounds
// on meanwhile, until its own end.
struct starting {
    std::uint64_t decision = 0;
    std::optional<play_attempt> attempt;
    std::optional<playing> sounding;
};
// Paused by the player, or with the job the terminal stopped (and resumed with it).
struct paused {
    playing track;
    bool with_job = false;
};
}  // namespace phase

using music_phase =
    std::variant<phase::stopped, phase::held, phase::starting, phase::playing, phase::paused>;

// The questions of a kind: the current one, and the one whose time ran out unanswered, kept
// until a newer one of its kind is asked: an answer that comes late can then mean only it.
struct question_slot {
    std::optional<question> current;
    std::optional<question> lapsed;
};

struct launcher_state {
    // The random choices (shuffling, the first track) come from `seed`, which the shell draws.
    explicit launcher_state(std::uint64_t seed) : random(seed) {}

    // Paths of the three list files; set to their defaults when the game is launched.
    std::string playlist_path = "undefined";
    std::string ra3_maps_path = ".";
    std::string arena0_bl_path = ".";

    // One counter numbers everything that only needs to be unique: questions, play decisions, map
    // loads, activations, waits.
    std::uint64_t serial = 0;
    std::uint64_t next_serial() { return ++serial; }

    // Music player.
    std::vector<std::string> playlist;
    std::size_t playlist_index = 0;
    play_mode current_mode = play_mode::shuffle;
    double volume = 0.5;
    music_phase music = phase::stopped{};
    // The newest start or stop decided: a start the music output reports for an earlier decision
    // has been replaced or stopped since.
    std::uint64_t decision = 0;
    std::optional<std::string> current_song;  // stem of the last track started; never reset
    std::optional<std::string> current_track;  // the file of the last track started
    std::uint64_t track_generation = 0;        // the music output's start of that track
    std::optional<double> track_length;        // the length in seconds its file declares, if any
    track_tags current_tags;                   // its tags
    // The track that ended at once after its start, and how many times in a row it has.
    std::optional<std::string> ended_at_once;
    int ends_at_once = 0;
    // Files that could not be played: passed over, unreported, until the playlist is read again.
    std::unordered_set<std::string> unplayable;
    std::uint64_t list_since = 0;  // failures of plays decided before this say nothing of them

    // Map override list.
    std::set<std::string> ra3_maps;

    // Following the game.
    game_mod mod = game_mod::unknown;
    std::optional<map_load> map;           // nothing in the menus
    std::optional<arena_seen> last_arena;  // the arena named by the "arena0" answer handled last
    std::uint64_t map_serial = 0;          // the moment of the newest map load
    std::uint64_t activation = 0;          // the moment of the mod's newest change

    // The questions, one slot a kind (question_kind's order).
    std::array<question_slot, 4> questions{};

    // The keys are bound once each time the mod becomes active, right behind the volume question.
    bool bindings_due = false;
    // Whether the game has answered a volume question in this session.
    bool game_volume_known = false;
    // Set once the launcher shuts down: from then on nothing is started and nothing is reported.
    bool shutting_down = false;

    // An engine that reads no console input, followed through its log (Windows); nothing for a
    // console the launcher types into.
    std::optional<log_following> log;

    // The game as the in-game state echo tells it: the mod is Rocket Arena 3; a map has loaded
    // under it and the interface has not loaded since; that map counts as an arena map.
    bool is_ra3() const { return mod == game_mod::arena; }
    bool is_in_map() const {
        return map && map->verdict != map_verdict::loading &&
               map->verdict != map_verdict::awaiting_mod;
    }
    bool is_ra3_map() const {
        return map && (map->verdict == map_verdict::arena ||
                       (map->verdict == map_verdict::asked && map->arena_meanwhile));
    }
    // A map is on its way or loaded, and what it is has not been decided yet.
    bool verdict_out() const {
        return is_ra3() && map &&
               (map->verdict == map_verdict::loading || map->verdict == map_verdict::asked);
    }
    // What the music output is doing: a start under way leaves the track before sounding.
    music_status status() const;
    // A track plays: neither stopped (by a stop, or by its own end) nor paused.
    bool is_playing() const { return status() == music_status::playing; }

    // The one source of random choices.
    std::mt19937_64 random;
};

inline music_status launcher_state::status() const {
    if (std::holds_alternative<phase::playing>(music)) return music_status::playing;
    if (std::holds_alternative<phase::paused>(music)) return music_status::paused;
    const auto* start = std::get_if<phase::starting>(&music);
    return start && start->sounding ? music_status::playing : music_status::stopped;
}

}  // namespace q3al
