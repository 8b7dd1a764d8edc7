// What goes into a step and what comes out of it. A step decides; the shell around it does: it
// carries out the actions in order and turns what happens outside into events.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/console_commands.h"
#include "core/engine_events.h"
#include "core/launcher_state.h"
#include "support/files.h"
#include "support/text.h"

namespace q3al {

// What a timer was set for; it comes back as an event when it falls due.
enum class timer_kind {
    ask,              // type `question` if it is still the current one of its kind
    answer_deadline,  // `question` has had its time to be answered
    first_track,      // the first track, a second after the mod became active
    announce,         // the title of the track last started
    stop_music,       // the music of a map that is no arena
    volume_patience,  // a start held for the volume waits no longer
    state_echo,       // the answer to "\showvars", with the values of when it is sent
    refusal,          // a music key on a map that is no arena
    bind_keys,        // the keys' bindings, right behind the volume question of an activation
    // An engine followed through its log (Windows): a question answered from there waits no
    // longer for better news.
    mod_patience,     // "fs_game" held for the search path or the map's server
    start_volume_patience,  // the volume held for the start config's line
};

struct timer_purpose {
    timer_kind kind;
    question_kind question = question_kind::mod;  // for ask and answer_deadline
    // What the timer is about and the situation its step left; stamped by the step itself.
    stamp moment{};

    bool operator==(const timer_purpose&) const = default;
};

// The two list files read while the game runs, each time they are needed.
enum class list_kind { arena_blacklist, map_overrides };

// A playlist file as read: its entries in file order, the lines left out because they are not
// UTF-8, and why the file could not be read (then the entries are none).
struct playlist_file {
    std::vector<std::string> entries;
    std::optional<file_failure> failure;
    std::vector<std::size_t> skipped_lines;
};

// A list file of names as read: its names, the lines left out because they are not UTF-8, and
// why the file could not be read (then the names are none).
struct name_list_file {
    std::set<std::string> names;
    std::optional<file_failure> failure;
    std::vector<std::size_t> skipped_lines;
};

// What the desktop can ask of the music: the media keys, and the play modes as a desktop knows
// them (shuffle on or off; repeating the track or not).
enum class media_command {
    next,
    previous,
    play_pause,
    play,
    pause,
    stop,
    shuffle_on,
    shuffle_off,
    loop_track,
    loop_playlist,  // any play mode that goes round the list: leaves the loop mode
    set_volume,     // types the game's own music volume setting, which the music then follows
};

// A file of a play that the music output could not play, and why (the decoder's or the system's
// reason).
struct play_failure {
    std::string path;
    std::string reason;

    bool operator==(const play_failure&) const = default;
};

namespace events {
struct timer_due {
    timer_purpose purpose;
};
// The music output started a track (`generation` counts its starts) for the play decision
// `decision` (the state's `music_decisions` when it was made).
struct track_started {
    std::string path;
    std::uint64_t generation;
    std::uint64_t decision = 0;
    std::optional<double> length = std::nullopt;  // in seconds, where the decoder knows it
    track_tags tags{};
    // The files of the same play tried before this one, in turn, which could not be played.
    std::vector<play_failure> passed_over{};
};
// The track of that start is no longer sounding (it ended, or was halted or paused).
struct track_ended {
    std::uint64_t generation;
};
// The playlist file was read: when it changed, or for a mode change.
struct playlist_read {
    playlist_file file;
};
// A list file was read for the answer `line` about the map load `moment`.
struct list_read {
    list_kind list;
    name_list_file file;
    std::string line;
    stamp moment{};
};
// The game has ended or the launcher was asked to end.
struct shutdown {};
// The desktop's media keys or its now-playing display ask something of the music.
struct media_control {
    media_command command;
    double volume = 0;  // for set_volume: the fraction of full volume asked for
};
// Something in the music folder changed (a file put in place, replaced or removed): the files that
// failed to play may play now.
struct music_folder_changed {};
// The music output could not start the file of the play action of `attempt`, for `reason` (the
// decoder's or the system's); the track sounding before sounds on.
struct track_failed {
    std::string path;
    std::string reason;
    std::uint64_t attempt;
    // The files of the same play tried before this one, in turn, which could not be played either.
    std::vector<play_failure> passed_over{};
};
// The game has taken the text sent for question `serial` from its console (`read`), or the text
// was dropped unread (the queue was full, the game has ended).
struct text_read {
    std::uint64_t serial;
    bool read = true;
};
// The terminal stopped the launcher's job (Ctrl+Z): the game is stopped with the launcher.
struct job_stopped {};
// The job goes on again ("fg", "bg"): so does the game.
struct job_continued {};
// A line of the engine's console already classified, or an answer found outside the console (the
// engine's config file, a server's status reply) handed over as the console would have given it.
struct engine_line {
    engine_event what;
};
}  // namespace events

using event =
    std::variant<events::timer_due, events::track_started, events::track_ended,
                 events::playlist_read, events::list_read, events::shutdown, events::media_control,
                 events::track_failed, events::job_stopped, events::job_continued,
                 events::engine_line, events::text_read, events::music_folder_changed>;

// What a text for the game is to the writer. A title, or a question, that the game has not read
// yet when a newer one of its kind is queued gives way to it: only the current one is worth the
// game's reading.
enum class text_role { other, question, title };

namespace actions {
// Loads the file and plays it once at `volume`; reports events::track_started, with `decision`
// handed back, when it sounds, and events::track_failed, with `attempt` handed back, when it
// cannot. Should `path` not play, the files of `then` are tried in turn, for as long as a batch may
// take, and the report tells the failures met on the way too: a playlist of many missing files
// costs one report a batch, not one an entry.
struct play {
    std::string path;
    double volume;
    std::uint64_t decision = 0;
    std::uint64_t attempt = 0;
    std::vector<std::string> then{};
};
struct stop {};
struct pause {};
struct resume {};
struct set_volume {
    double volume;
};
// Queues a text for the game's console. For a question, `serial` names it: the writer reports
// when the game has read it (events::text_read).
struct send {
    std::string text;
    text_role role = text_role::other;
    std::uint64_t serial = 0;
};
struct set_timer {
    double seconds;
    timer_purpose purpose;
};
struct print {
    std::string line;
};
// Reads the playlist file; reported as events::playlist_read.
struct read_playlist {
    std::string path;
};
// Reads a list file; reported as events::list_read with `line` and `moment` handed back.
struct read_list {
    list_kind list;
    std::string path;
    std::string line;
    stamp moment{};
};
// For an engine followed through its log (Windows): writes one of the launcher's own files
// (a music key's message), unless a file of the player's has that name.
struct write_file {
    std::string path;
    std::string content;
};
// Reads the music volume from the engine's config; reported as engine_log::config_read.
struct read_config {
    std::string path;
};
// Asks a game server over UDP; reported as engine_log::server_replied.
struct ask_server {
    server_address to;
    server_question question;
    status_use use = status_use::arena;
};
// How often the log device looks at the engine's log besides the system's notices of its changes,
// which may come late (NTFS tells of a file that grows while its writer holds it open lazily).
struct look_at_log {
    double every;  // seconds
};
}  // namespace actions

using action = std::variant<actions::play, actions::stop, actions::pause, actions::resume,
                            actions::set_volume, actions::send, actions::set_timer, actions::print,
                            actions::read_playlist, actions::read_list, actions::write_file,
                            actions::read_config, actions::ask_server, actions::look_at_log>;

// The actions of one step, in the order they are to be carried out.
//
// What one step sends the game goes as one console line, its commands joined by ";": the engine
// echoes every line it reads on the player's screen, so a moment shows as one line. The questions
// of a step make a line of their own, ahead of the rest: the engine reads its console a byte a
// frame, and an answer must not wait behind a longer text.
//
// An engine followed through its log reads nothing typed: there the step's messages to the player
// go into the file its keys run instead, one command a line, and its questions are answered by
// the log's rules, whose answers the step takes before it ends.
class action_list {
public:
    void add(action a) { actions_.push_back(std::move(a)); }
    // From now on the step's messages are written to `path` (an engine followed through its log).
    void write_messages_to(std::string path) { message_path_ = std::move(path); }
    void print(std::string line) { add(actions::print{std::move(line)}); }
    // A title goes in a line of its own: the writer drops it unread when a newer one comes, and
    // nothing else may go with it.
    void send(std::string_view text, text_role role = text_role::other, std::uint64_t serial = 0) {
        join(role == text_role::title ? title_line_ : text_line_, text, role, serial);
    }
    // Adds a question to the step's line of questions; returns the number the line is reported
    // under (its first question's), which every question of the line takes.
    std::uint64_t send_question(std::string_view text, std::uint64_t serial) {
        return join(question_line_, text, text_role::question, serial);
    }
    void after(double seconds, timer_purpose purpose) { add(actions::set_timer{seconds, purpose}); }

    // For an engine followed through its log: an answer its rules found for a question of this
    // step, and a question that counts as read as soon as it is put (the engine's log, config and
    // server are asked at once). The step takes them before it ends, answers first.
    void found(engine::answer answer) { found_.push_back(std::move(answer)); }
    void read_at_once(std::uint64_t serial) { read_at_once_.push_back(serial); }
    std::vector<engine::answer> take_found() { return std::exchange(found_, {}); }
    std::vector<std::uint64_t> take_read_at_once() { return std::exchange(read_at_once_, {}); }

    const std::vector<action>& all() const { return actions_; }
    std::vector<action> take() {
        text_line_.reset();
        title_line_.reset();
        question_line_.reset();
        return std::move(actions_);
    }

private:
    // Adds `command` to the line of its kind, which is sent where its first command was; returns
    // the number the line is reported under.
    std::uint64_t join(std::optional<std::size_t>& line, std::string_view command, text_role role,
                       std::uint64_t serial) {
        if (message_path_) {
            write_message(line, command);
            return serial;
        }
        if (line) {
            actions::send& sent = std::get<actions::send>(actions_[*line]);
            append_command(sent.text, command);
            if (sent.serial == 0) sent.serial = serial;
            return sent.serial;
        }
        line = actions_.size();
        add(actions::send{std::string(command), role, serial});
        return serial;
    }

    // The file the engine's keys run holds the messages of a line, one command a line.
    void write_message(std::optional<std::size_t>& line, std::string_view message) {
        if (!line) {
            line = actions_.size();
            add(actions::write_file{*message_path_, std::string(OWN_FILE_MARK) + "\n"});
        }
        std::string& content = std::get<actions::write_file>(actions_[*line]).content;
        for (std::string_view command : split_commands(message))
            content.append(trim(command)).append("\n");
    }

    std::vector<action> actions_;
    std::optional<std::string> message_path_;
    std::vector<engine::answer> found_;
    std::vector<std::uint64_t> read_at_once_;
    std::optional<std::size_t> text_line_;
    std::optional<std::size_t> title_line_;
    std::optional<std::size_t> question_line_;
};

// One handler a kind, for std::visit over an event or an action.
template <typename... Handlers>
struct overloaded : Handlers... {
    using Handlers::operator()...;
};
template <typename... Handlers>
overloaded(Handlers...) -> overloaded<Handlers...>;

// What every decision works with: the state, the time of the event, and the actions it adds.
struct step_context {
    launcher_state& state;
    steady_time now;
    action_list& out;
};

}  // namespace q3al
