#include "shell/session.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "console/end_request.h"
#include "shell/launch.h"

namespace q3al {

namespace {

// The reader normally sees the end of the game's output as soon as the game has ended; something
// the game started may hold the console open for good, and the launcher does not wait for that
// (nothing read after the end is handed on anyway).
constexpr double READER_WAIT_SECONDS = 0.5;
// At the end the music output's worker and the watchers are waited for this long in all.
constexpr std::chrono::seconds DEVICES_STOP_WAIT{1};

std::shared_ptr<shell> start_decisions(session::setup& what, music_output& music,
                                       line_output& output) {
    // The playlist read at start is the first event, stepped before the loop starts: what it says
    // comes first, and the notes on the override list right after it.
    auto decisions = std::make_shared<shell>(std::move(what.state), music, output, what.first);
    for (const std::string& note : what.notes) output.print(note);
    return decisions;
}

event_sink deliver_to(const std::shared_ptr<shell>& decisions) {
    return [decisions](event e) { decisions->deliver(std::move(e)); };
}

}  // namespace

// The check that the launcher has sound at all runs once the game has been started, while it
// loads: loading the music libraries takes longer than starting the game, and holds up the start
// of every thread meanwhile (the dynamic loader's lock). The music output outlives the thread
// (joined, or never freed once given up); the failure is held by both.
session::audio_check::audio_check(music_output& music)
    : thread([&music, failure = failure] {
          std::string why;
          if (!music.open_device(why)) *failure = std::move(why);
      }) {}

bool session::audio_check::answered_by(std::chrono::steady_clock::time_point deadline) {
    return thread.end_by(deadline);
}

session::running_game::running_game(const game_start& what, end_request& ending,
                                    line_output& output, const std::shared_ptr<shell>& decisions) {
    // From here on a request to end waits for the game's end instead of ending the launcher at
    // once.
    ending.game_starting();
    channel = game_channel::start(
        what, output,
        [decisions](std::vector<std::string>& lines) { decisions->deliver_lines(lines); },
        [decisions](const engine_event& e) { decisions->deliver(events::engine_line{e}); },
        [decisions](std::uint64_t serial, bool read) {
            decisions->deliver(events::text_read{serial, read});
        });
    // The game's time stands still while it is stopped, by the launcher's job or from outside.
    channel->follow_stops([decisions](bool stopped) { decisions->game_stopped(stopped); });
}

session::running_game::~running_game() {
    channel->end_game();
    channel->finish_reading(READER_WAIT_SECONDS);
}

session::job_following::job_following(end_request& ending_requests,
                                      const std::shared_ptr<game_channel>& game,
                                      const event_sink& deliver)
    : ending(ending_requests) {
    const std::weak_ptr<game_channel> channel(game);
    ending.follow_job({[channel] {
                           if (const auto g = channel.lock()) g->stop_with_job();
                       },
                       [channel] {
                           if (const auto g = channel.lock()) g->continue_with_job();
                       },
                       deliver});
}

session::job_following::~job_following() { ending.stop_following_job(); }

session::session(setup what, end_request& ending, line_output& output)
    : output_(output),
      playlist_path_(what.state.playlist_path),
      music_(std::make_unique<music_output>(music_output::check_later{})),
      decisions_(start_decisions(what, *music_, output)),
      game_(what.game, ending, output, decisions_),
      playlist_watching_(playlist_path_, deliver_to(decisions_), output),
      track_watching_(*music_, deliver_to(decisions_)),
      audio_check_(*music_),
      job_(ending, game_.channel, deliver_to(decisions_)) {
    const std::weak_ptr<game_channel> channel(game_.channel);
    decisions_->connect_game([channel, &output](const actions::send& text) {
        if (const auto game = channel.lock()) {
            game->send(text.text, text.role, text.serial);
        } else {
            output.print("[DEBUG] Failed to send command: the game has ended");
        }
    });
    decisions_->connect_log([channel](double every) {
        if (const auto game = channel.lock()) game->look_at_log(every);
    });
    // A failed check ends the start as before, and the game that has started meanwhile is ended
    // as a player ends it, "quit" first. The game is connected before: what the loop sends it
    // meanwhile reaches it.
    if (!audio_check_.answered_by(audio_check_.started + AUDIO_CHECK_LIMIT)) {
        // The check given up is still in the music output, and the output's worker may wait on
        // it: the output is left to them for the little time the launcher has left.
        static_cast<void>(music_.release());
        throw startup_error(std::string("Cannot open the audio output: ") + AUDIO_CHECK_TOO_SLOW);
    }
    if (const auto& failure = *audio_check_.failure)
        throw startup_error("Cannot open the audio output: " + *failure);
    end_start_log();  // the game has started: the log of the start is complete
    // The desktop's media keys and now-playing display, once there is a game to play for.
    desktop_.emplace(deliver_to(decisions_), output_,
                     mpris_service::music_link{&music_output::position,
                                               !game_.channel->shows_key_messages()});
    decisions_->observe_music([this](const music_snapshot& music) { desktop_->publish(music); });
}

session::~session() {
    // The game quits while the rest of the session ends, and nothing is decided any more: the music
    // stops now, not once the game has gone.
    game_.channel->ask_to_quit();
    // The music output's worker and the watchers may be stuck on a disk: together they are waited
    // for this long, then left behind.
    const auto devices_deadline = std::chrono::steady_clock::now() + DEVICES_STOP_WAIT;
    decisions_->shut_down();
    track_watching_.stop_by(devices_deadline);
    playlist_watching_.stop_by(devices_deadline);
    // The members end in the reverse order of their start: the media keys, the job's following,
    // the game (within its bounded waits), the watchers, the shell's threads, the music output.
}

bool session::wait_for_game(end_request& ending) {
    return game_.channel->wait_for_exit_or_interrupt(ending);
}

}  // namespace q3al
