/*
 * Feeds events to the launcher's step function and plays the part of what its actions reach: game,
 * music output, files and timers. deliver passes an event to step together with the simulated
 * time; carry_out records or imitates the returned actions, then delivers the reports they give
 * rise to, which can lead to further actions. Reports the test holds back wait in music_held_ and
 * unread_ until a call releases them. The real clock is read once, at construction; after that the
 * time moves only through advance, which fires timers on the way.
 */
#include "harness/step_driver.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <utility>

#include "core/engine_lines.h"
#include "core/moments.h"
#include "core/questions.h"
#include "core/step.h"
#include "support/text.h"

namespace q3al::test {

namespace {

// The cast is needed because fractional seconds do not convert to the clock's integer ticks by
// themselves; what is smaller than a tick is cut off.
std::chrono::steady_clock::duration seconds_of(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

step_driver::step_driver() : start_(std::chrono::steady_clock::now()), now_(start_) {}

void step_driver::line(const std::string& text) {
    // As the reader posts it: a line that is no engine line the launcher follows never reaches
    // the step.
    if (auto e = followed_engine_line(text)) deliver(std::move(*e));
}

void step_driver::lines(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) line(text);
}

void step_driver::deliver(event e) { carry_out(step(state, e, now_)); }

// Appends: a second call extends the playlist already in the state.
void step_driver::use_playlist(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        tracks.insert(path);
        state.playlist.push_back(path);
    }
}

// Writes the question straight into the state, so nothing appears in sent and no text_read event
// follows. Its serial comes from the state's own counter, and its deadline is ANSWER_PATIENCE
// seconds after the present simulated time.
void step_driver::awaiting(question_kind kind, const std::string& text) {
    current_question(state, kind) = question{kind,
                                             text,
                                             state.next_serial(),
                                             stamp_of(state, ties_of(kind)),
                                             now_,
                                             now_ + seconds_of(ANSWER_PATIENCE)};
}

void step_driver::decide(const std::function<void(step_context&)>& decision) {
    action_list out;
    step_context context{state, now_, out};
    decision(context);
    // The actions pass through take_stamped here because this path does not go through step.
    carry_out(take_stamped(out, state));
}

void step_driver::end_track() {
    // A paused or stopped track is not busy, so it cannot end by itself. The flag is cleared
    // before the event goes out, since the step's answer may start the next track and set it
    // again.
    if (!busy_) return;
    busy_ = false;
    deliver(events::track_ended{generation_});
}

// Reports are gathered while the actions run and delivered only after the last one, so that a
// follow-up step finds the whole list carried out. Delivery comes back into this method through
// deliver, each level with its own list of reports.
void step_driver::carry_out(const std::vector<action>& actions) {
    std::vector<event> reports;
    // The music output's reports, at once or when the test lets them come.
    std::vector<event>& music_reports_to = music_reports ? reports : music_held_;
    for (const action& a : actions) {
        std::visit(overloaded{
                       [&](const actions::play& play) {
                           music.push_back("play " + play.path + " " + float_text(play.volume));
                           // As the music output's worker goes: the play's files in turn, until
                           // one sounds, and one report for them all.
                           std::vector<play_failure> failed;
                           // Index 0 is the play's own path and index n is then[n - 1]: with two
                           // fallback files, next runs through 0, 1 and 2.
                           for (std::size_t next = 0; next <= play.then.size(); ++next) {
                               const std::string& path =
                                   next == 0 ? play.path : play.then[next - 1];
                               std::optional<play_outcome> result;
                               if (play_with) result = play_with(path, play.volume);
                               // Reached with no result when play_with is unset or leaves this
                               // file to the model. A modelled start takes the next generation
                               // number, which end_track later reports.
                               if (!result) {
                                   result = tracks.contains(path)
                                                ? play_outcome{generation_ + 1, {}}
                                                : play_outcome{std::nullopt, "Track not found"};
                               }
                               if (!result->generation) {
                                   failed.push_back({path, result->failure});
                                   continue;
                               }
                               busy_ = true;
                               paused_ = false;
                               track_ = path;
                               device_volume = play.volume;
                               generation_ = *result->generation;
                               std::optional<double> length;
                               if (const auto declared = lengths.find(path);
                                   declared != lengths.end())
                                   length = declared->second;
                               music_reports_to.push_back(events::track_started{path,
                                                                                generation_,
                                                                                play.decision,
                                                                                length,
                                                                                {},
                                                                                std::move(failed)});
                               // Leaves only this handler; the loop goes on with the next action.
                               return;
                           }
                           // The loop ran at least once, so failed is not empty here. The last
                           // file becomes the event's own path and reason, and the earlier ones
                           // travel along: if a, b and c all fail, the event names c and lists a
                           // and b.
                           play_failure last = std::move(failed.back());
                           failed.pop_back();
                           music_reports_to.push_back(
                               events::track_failed{std::move(last.path), std::move(last.reason),
                                                    play.attempt, std::move(failed)});
                       },
                       [&](const actions::stop&) {
                           music.push_back("stop");
                           busy_ = paused_ = false;
                       },
                       [&](const actions::pause&) {
                           music.push_back("pause");
                           // paused_ is set before busy_ is cleared, and only for a sounding
                           // track. A second pause therefore keeps paused_ as it was, and a pause
                           // after a stop leaves resume nothing to start.
                           if (busy_) paused_ = true;
                           busy_ = false;
                       },
                       [&](const actions::resume&) {
                           music.push_back("resume");
                           if (paused_) busy_ = true;
                           paused_ = false;
                       },
                       [&](const actions::set_volume& volume) {
                           music.push_back("volume " + float_text(volume.volume));
                           device_volume = volume.volume;
                       },
                       [&](const actions::send& send) {
                           sent.push_back(send.text);
                           // Serial 0 marks a text whose reading is not reported; it is recorded
                           // in sent and nothing more.
                           if (send.serial == 0) return;
                           if (game_reads) {
                               reports.push_back(events::text_read{send.serial});
                           } else {
                               unread_.push_back(send.serial);
                           }
                       },
                       [&](const actions::set_timer& set) {
                           // The running number records the order of setting, which advance uses
                           // to choose between timers due at the same moment.
                           timers_.push_back({now_ + seconds_of(set.seconds), timers_set_++, set.purpose});
                       },
                       [&](const actions::print& print) { printed.push_back(print.line); },
                       [&](const actions::read_playlist& read) {
                           const auto found = playlists.find(read.path);
                           // A path absent from the map is answered with a failure instead of
                           // silence, so the step still gets its event.
                           playlist_file missing;
                           missing.failure = file_failure{true, "No such file or directory"};
                           reports.push_back(events::playlist_read{
                               found != playlists.end() ? found->second : missing});
                       },
                       [&](const actions::read_list& read) {
                           const auto found = lists.find(read.path);
                           name_list_file file;
                           if (found != lists.end()) {
                               file.names = found->second;
                           } else {
                               file.failure = file_failure{true, "No such file or directory"};
                           }
                           reports.push_back(
                               events::list_read{read.list, file, read.line, read.moment});
                       },
                       [&](const actions::write_file&) { log_actions.push_back(a); },
                       [&](const actions::read_config&) { log_actions.push_back(a); },
                       [&](const actions::ask_server&) { log_actions.push_back(a); },
                       [&](const actions::look_at_log&) { log_actions.push_back(a); },
                   },
                   a);
    }
    // The order of the actions is kept: the first report is delivered, with all that follows from
    // it, before the second.
    for (event& report : reports) deliver(std::move(report));
}

void step_driver::report_music() {
    // The list is emptied before the first delivery, because a delivered report can start another
    // track, whose report would otherwise be appended to the vector being walked. Such a new
    // report waits for the next call if music_reports is still false.
    for (event& report : std::exchange(music_held_, {})) deliver(std::move(report));
}

void step_driver::read_questions() {
    // Taken out first for the same reason: the answer to one event may type another question and
    // add its serial to unread_.
    for (const std::uint64_t serial : std::exchange(unread_, {}))
        deliver(events::text_read{serial});
}

void step_driver::lose_questions() {
    for (const std::uint64_t serial : std::exchange(unread_, {}))
        deliver(events::text_read{serial, false});
}

// The earliest timer is looked up anew each round, since delivering one can set others. With
// advance(5), a timer due at 2 that sets another for 2 seconds later gives deliveries at 2 and 4,
// and the clock ends at 5.
void step_driver::advance(double seconds) {
    const auto until = now_ + seconds_of(seconds);
    for (;;) {
        const auto next = std::min_element(timers_.begin(), timers_.end(), [](const timer& a, const timer& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == timers_.end() || next->due > until) break;
        // Copied and erased before delivery: erasing invalidates the iterator, and the step may
        // add to timers_.
        const timer due = *next;
        timers_.erase(next);
        // A timer due in the past fires at the present time; the clock does not go back.
        now_ = std::max(now_, due.due);
        deliver(events::timer_due{due.purpose});
    }
    now_ = until;
}

// The limit counts from the clock as it stands in each round, not from the call. With a limit of
// 10 and timers at 8 and 15, the first round moves to 8 and the second, only 7 away, to 15. Timers
// that keep setting one another within the limit keep this loop running.
void step_driver::settle(double limit) {
    while (!timers_.empty()) {
        const auto next = std::min_element(timers_.begin(), timers_.end(),
                                           [](const timer& a, const timer& b) { return a.due < b.due; });
        if (next->due - now_ > seconds_of(limit)) break;
        advance(std::chrono::duration<double>(next->due - now_).count());
    }
}

std::vector<timer_purpose> step_driver::pending_timers() const {
    std::vector<timer_purpose> pending;
    // advance erases without reordering, so the vector stays in the order of setting.
    for (const timer& t : timers_) pending.push_back(t.purpose);
    return pending;
}

double step_driver::elapsed() const { return std::chrono::duration<double>(now_ - start_).count(); }

// Empties the records only; the state, the clock, pending timers, held reports and the track
// sounding stay as they are.
void step_driver::clear() {
    sent.clear();
    printed.clear();
    music.clear();
    log_actions.clear();
}

bool step_driver::printed_line(const std::string& text) const {
    return std::find(printed.begin(), printed.end(), text) != printed.end();
}

int step_driver::count_sent(const std::string& text) const {
    return static_cast<int>(std::count(sent.begin(), sent.end(), text));
}

playlist_file whole_playlist(std::vector<std::string> entries) {
    playlist_file file;
    file.entries = std::move(entries);
    return file;
}

std::string case_name(const std::string& description) {
    std::string name;
    // The cast matters because isalnum is undefined for negative char values. "no map, yet"
    // becomes "no_map__yet"; descriptions that differ only in punctuation can end up with the same
    // name.
    for (char c : description) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

}  // namespace q3al::test
