// The one record of run-time state. The shell's event loop owns it; nothing reaches it through a
// global, and every field is read and changed only inside a step, on the loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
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

// Where the player is, with what the launcher has made of the map.
enum class place {
    menus,    // the user-interface module has loaded, and no map since
    loading,  // the engine loads its game code to enter a map from the menus
    // A map finished loading while the mod was still being asked for (a map named on the command
    // line loads before the game answers): it is followed once the answer names the arena mod.
    map_awaiting_mod,
    // On a map loaded under Rocket Arena 3 that counts as an arena map: an arena that is not
    // blacklisted, or a map in the override list.
    arena_map,
    // On any other map: no arena, a blacklisted arena, a map whose check has not come back or
    // went unanswered, or a map left for another mod. A map loaded straight from another keeps
    // that map's standing until its own check comes back.
    other_map,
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

// A start of the music held back until the game has told its music volume, so that the first
// track never sounds at the launcher's own default first.
enum class held_start { current_track, next_track };

// What a music file says of itself in its tags, for the desktop's now-playing display; each is
// absent where the file has no such tag.
struct track_tags {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;

    bool operator==(const track_tags&) const = default;
};

// What the music output is doing, as the decisions made so far have left it.
enum class music_status { stopped, playing, paused };

// A start of the music under way: the entries of the playlist are tried one after the other, in
// the direction it goes, each once at most, until one sounds.
struct play_attempt {
    std::uint64_t serial = 0;
    int direction = 1;          // +1 or -1
    std::size_t looked_at = 0;  // entries tried or passed over so far
};

struct launcher_state {
    // Paths of the three list files; set to their defaults when the game is launched.
    std::string playlist_path = "undefined";
    std::string ra3_maps_path = ".";
    std::string arena0_bl_path = ".";

    // Music player.
    std::vector<std::string> playlist;
    std::size_t playlist_index = 0;
    play_mode current_mode = play_mode::shuffle;
    double volume = 0.5;
    std::optional<std::string> current_song;  // stem of the last track started; never reset
    std::optional<std::string> current_track;  // the file of the last track started
    std::optional<double> track_length;        // the length in seconds its file declares, if any
    track_tags current_tags;                   // its tags
    std::optional<steady_time> track_started_at;  // when the music output told of its start
    // The track that ended at once after its start, and how many times in a row it has.
    std::optional<std::string> ended_at_once;
    int ends_at_once = 0;
    music_status music = music_status::stopped;
    // Which start of the music output the status is about: an end reported for an earlier track
    // is not the end of this one.
    std::uint64_t music_generation = 0;
    // Counts the starts and stops decided: a start the music output reports for an earlier
    // decision has been replaced or stopped since.
    std::uint64_t music_decisions = 0;
    // A start is decided and the music output has not reported it yet.
    bool start_pending = false;
    std::optional<play_attempt> attempt;  // the start under way, if any
    std::uint64_t attempts = 0;           // the serial of the newest attempt
    // Files that could not be played: passed over, unreported, until the playlist is read again.
    std::set<std::string> unplayable;
    std::uint64_t first_attempt_of_list = 0;  // the first attempt made since it was read

    // Map override list.
    std::set<std::string> ra3_maps;

    // Following the game.
    game_mod mod = game_mod::unknown;
    place where = place::menus;
    std::optional<std::string> last_arena0;  // the arena named by the "arena0" answer handled last

    // The questions awaited, one of each kind at most.
    std::optional<question> mod_question;
    std::optional<question> volume_question;
    std::optional<question> arena_question;
    std::optional<question> status_question;
    // The questions whose time ran out unanswered, one of each kind at most, until a newer one of
    // their kind is asked: an answer that comes late can then mean only them.
    std::optional<question> lapsed_mod;
    std::optional<question> lapsed_volume;
    std::optional<question> lapsed_arena;
    std::optional<question> lapsed_status;
    std::uint64_t questions_asked = 0;  // the serial of the newest question
    std::uint64_t map_loads = 0;        // the moment of the newest map load
    std::uint64_t activations = 0;      // counts the mod's changes between arena and other

    // What the last "arena0" answer made of its map, kept for the same arena loaded again.
    bool last_arena0_is_ra3_map = false;
    // The keys are bound once each time the mod becomes active, right behind the volume question.
    bool bindings_due = false;
    // Whether the game has answered a volume question in this session.
    bool game_volume_known = false;
    std::optional<held_start> start_held;
    std::uint64_t holds = 0;  // counts the starts held, so that a wait is not ended by an older one

    // Set once the launcher shuts down: from then on nothing is started and nothing is reported.
    bool shutting_down = false;

    // The music was paused because the terminal stopped the job (Ctrl+Z), and resumes with it.
    bool paused_for_job = false;

    // An engine that reads no console input, followed through its log (Windows); nothing for a
    // console the launcher types into.
    std::optional<log_following> log;

    // The game as the in-game state echo tells it: the mod is Rocket Arena 3; a map has loaded
    // under it and the interface has not loaded since; that map counts as an arena map.
    bool is_ra3() const { return mod == game_mod::arena; }
    bool is_in_map() const { return where == place::arena_map || where == place::other_map; }
    bool is_ra3_map() const { return where == place::arena_map; }
    // A track plays: neither stopped (by a stop, or by its own end) nor paused.
    bool is_playing() const { return music == music_status::playing; }

    // The one source of random choices (shuffling, the first track).
    std::mt19937_64 random{std::random_device{}()};
};

}  // namespace q3al
