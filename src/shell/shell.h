// The shell around the launcher's decisions: one event loop that owns the state. Every other thread
// (the console reader, the timer, the watchers, the music output, the signal watcher) only posts
// events; the loop steps them one at a time and carries out their actions in order. What an action
// reports back (a track started, a file read) goes ahead of the events still waiting. Nothing on the
// loop waits on the game, the terminal or a disk: the music output and the file reads have workers
// of their own, texts for the game only go into the channel's queue, and printing only into the
// output buffer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/music_snapshot.h"
#include "core/step.h"
#include "core/steps.h"
#include "music/music_output.h"
#include "music/music_worker.h"
#include "shell/timer.h"
#include "shell/worker.h"

namespace q3al {

class shell {
  public:
    // Texts for the game go to `send` once the game has started.
    using text_sink = std::function<void(const actions::send& text)>;

    // Takes the state over: from here on only the loop touches it. The `first` events are stepped
    // and carried out before the constructor returns (the playlist read at start, whose failure is
    // said before anything else), then the loop starts.
    // What it prints goes to `output`.
    // `decide` is the launcher's step, or a stand-in in a test.
    shell(launcher_state state, music_output& music, line_output& output,
          const std::vector<event>& first = {}, step_function decide = step);
    // Shuts down, if that has not happened yet.
    ~shell();
    shell(const shell&) = delete;
    shell& operator=(const shell&) = delete;

    void connect_game(text_sink send);
    // Where the game is followed through its log, how often the log is to be looked at
    // (actions::look_at_log) goes to `look`: the latest asked for at once, if any, then each new
    // one.
    using log_look_sink = std::function<void(double every)>;
    void connect_log(log_look_sink look);

    // From now on `observer` is given the music as the desktop sees it, at once and after every
    // step that changed it, on the loop: it must only hand the snapshot on, never wait.
    using music_observer = std::function<void(const music_snapshot&)>;
    void observe_music(music_observer observer);

    // Posts an event from any thread; it is stepped after those posted before it. After the
    // shutdown events are dropped. The launcher's job stopping and going on
    // (events::job_stopped, events::job_continued) also hold and release the clock of the timers
    // and the steps at once: the job may be stopped before the loop gets to them.
    void deliver(event e);
    // Posts what an action reported (a track started, a file read): it is stepped ahead of the
    // events still waiting, between two of them.
    void report(event e) { post(item{std::move(e), {}}, true); }
    // The game stopped, or goes on, by whatever means: its time stands still meanwhile.
    void game_stopped(bool stopped);
    // The console lines of one read, posted together as the engine's lines they are; the caller's
    // thread classifies them, and the lines that are none are dropped there. They wait for room
    // when the loop is MAX_WAITING events behind (the game's console then waits too, as it would
    // for a terminal that is slow to draw), so a flood never grows the queue without bound.
    void deliver_lines(std::vector<std::string>& lines);

    // The end: what was posted before is stepped and carried out, then the shutdown step (playback
    // stops, pending timers are dropped), and no later event reaches the state, starts or reports
    // anything. Returns once the music output has carried out the last decision.
    void shut_down();

    static constexpr std::size_t MAX_WAITING = 4096;
    // How long the end waits for the music output's worker to carry out the last stop.
    static constexpr std::chrono::milliseconds MUSIC_STOP_WAIT{500};

  private:
    // An event, or a task the loop runs between two steps (handing the loop the game's sink).
    struct item {
        std::optional<event> e;
        std::function<void()> task;
    };

    void post(item it, bool report);
    void run();
    void step_and_carry_out(const event& e);
    // Runs `work` on the loop; what it throws is said as a "[DEBUG] " line, and the loop goes on.
    template <typename Work>
    void guarded(Work&& work) {
        try {
            work();
        } catch (const std::exception& failure) {
            output_.print(std::string("[DEBUG] ") + failure.what());
        }
    }
    // Hands the music on to the observer when it changed.
    void publish();
    void carry_out(const action& a);

    launcher_state state_;  // the loop's alone
    const step_function decide_;
    music_output& music_;
    line_output& output_;
    text_sink send_;  // the loop's alone
    log_look_sink look_at_log_;                  // the loop's alone
    std::optional<double> log_look_;             // the loop's alone: the latest look_at_log
    music_observer music_observer_;              // the loop's alone
    std::optional<music_snapshot> music_shown_;  // the loop's alone

    // Waits for an item: the reports one at a time, the events waiting all at once, as a batch
    // between whose events the loop looks for reports.
    void take_waiting(std::vector<item>& batch);
    std::optional<item> take_report();

    std::mutex mutex_;
    std::condition_variable loop_wake_;   // the loop waits for items
    std::condition_variable room_;        // a console line waits for room
    std::condition_variable done_changed_;
    std::deque<item> reports_;  // what actions reported: stepped before the events waiting
    std::vector<item> events_;
    std::size_t in_batch_ = 0;  // events the loop has taken as a batch, until it has stepped them
    std::atomic<std::size_t> reports_waiting_{0};  // looked at between two events without the lock
    bool loop_waiting_ = false;
    bool room_wanted_ = false;  // a console line waits for room
    bool closing_ = false;  // the shutdown is posted: nothing more is taken
    bool done_ = false;     // the loop has stepped the shutdown

    task_timer timer_{output_};
    music_worker music_worker_{music_, [this](event e) { report(std::move(e)); }, output_};
    // The file reads and server questions report through this: one left behind on a stuck disk or
    // network at the end reports to no shell that is gone.
    struct report_gate {
        explicit report_gate(shell* s) : to(s) {}
        void report(event e);
        void close();

        std::mutex mutex;
        shell* to;
    };
    const std::shared_ptr<report_gate> file_reports_ = std::make_shared<report_gate>(this);
    serial_worker file_worker_{output_};
    // A server that does not answer holds up no file read.
    serial_worker server_worker_{output_};
    std::thread loop_;
};

}  // namespace q3al
