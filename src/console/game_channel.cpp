#include "console/game_channel.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "console/command_queue.h"
#include "console/process.h"
#include "core/console_commands.h"
#include "support/diagnostics.h"

namespace q3al {

namespace {

// How long the end of the session waits for a writer that is still in a write.
constexpr double WRITER_WAIT_SECONDS = 0.5;
// Bytes written to a pseudo-terminal's master are counted on the game's side a fraction of a
// millisecond later: an empty input queue counts as read only once they could have arrived.
constexpr auto ARRIVAL_TIME = std::chrono::milliseconds(5);
// How often the writer looks whether the game has read: the engine reads a character a frame, at
// most every 8 ms or so.
constexpr auto READ_POLL = std::chrono::milliseconds(2);
// The longest a question may wait behind a line of the launcher's, in the game's reading: a longer
// text goes in pieces that the game reads within this time each.
constexpr double QUESTION_WAIT_SECONDS = 0.5;
// How long the game's "quit" waits for the game to read what the player typed last.
constexpr auto TYPED_READ_WAIT = std::chrono::seconds(1);

// Whether typed text may leave the engine's edit line holding part of a line: it does not end
// with a line end, or holds a byte the console does not take as a character (a byte over 0x7F or a
// control character, at which the engine also drops the next byte and flushes its input).
bool may_leave_line_open(std::string_view typed) {
    if (typed.empty() || typed.back() != '\n') return true;
    return std::any_of(typed.begin(), typed.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x7E || (byte < 0x20 && c != '\n' && c != '\t');
    });
}

// The launcher's line as the console can read it: printable ASCII only (the texts are made so; a
// byte that is not would flush the game's input), and no longer than the `room` of the edit line,
// with a quote it cut through closed (the texts are made to fit; a longer one would lose its end).
std::string typeable(std::string_view text, std::size_t room) {
    std::string line;
    for (const char c : text.substr(0, std::min(text.size(), room))) {
        const auto byte = static_cast<unsigned char>(c);
        line += byte >= 0x20 && byte <= 0x7E ? c : '?';
    }
    if (std::count(line.begin(), line.end(), '"') % 2 != 0) line.back() = '"';
    return line;
}

// Lets a thread tell that it has ended, and another wait for that with a deadline.
class end_notice {
  public:
    void mark() {
        {
            std::lock_guard hold(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
    }
    bool wait_for(double seconds) {
        std::unique_lock hold(mutex_);
        return changed_.wait_for(hold, std::chrono::duration<double>(seconds),
                                 [this] { return ended_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
};

// Joins a thread that ends within `seconds`; one that does not is left to end with the process (it
// holds what it uses itself). True when the thread has ended.
bool join_or_leave(std::thread& thread, end_notice& ended, double seconds) {
    if (!thread.joinable()) return ended.wait_for(0);
    const bool done = ended.wait_for(seconds);
    if (done) {
        thread.join();
    } else {
        thread.detach();
    }
    return done;
}

}  // namespace

std::vector<std::string> game_command_line(const std::string& executable,
                                           const std::vector<std::string>& game_args) {
    std::vector<std::string> args{executable, "+set", "ttycon", "1"};
    args.insert(args.end(), game_args.begin(), game_args.end());
    return args;
}

// What the reader and the writer use. They hold it themselves, so that one still blocked when the
// launcher is done with the channel keeps the console open until it ends.
struct game_channel::shared {
    shared(std::unique_ptr<child_process> child, const console_echo& echo_asked, line_output& out,
           console_lines_sink sink, console_event_sink event_sink, read_notice on_read)
        : process(std::move(child)),
          echo(echo_asked),
          output(out),
          on_lines(std::move(sink)),
          on_event(std::move(event_sink)),
          writer(out, std::move(on_read)) {}

    // The reader: blocking reads of at most 1024 bytes, framed into lines. Output read once the
    // session is ending is not handed on any more.
    void read_console() {
        std::vector<std::string> lines;
        console_reader reader(
            process->on_terminal() ? &dialect : nullptr, echo,
            [&lines](const std::string& line) { lines.push_back(line); }, output, &stopped);
        if (process->hands_items()) {
            // Lines come whole, news typed: nothing is framed again or made into a line.
            console_item item;
            while (!stopped && process->read_item(item) && !stopped) {
                if (const auto* line = std::get_if<std::string>(&item)) {
                    reader.take_line(*line);
                    hand_on(lines);
                } else if (on_event) {
                    try {
                        on_event(std::get<engine_event>(item));
                    } catch (const std::exception& e) {
                        output.print(std::string("[DEBUG] ") + e.what());
                    }
                }
            }
            return;
        }
        char buffer[1024];
        while (!stopped) {
            const std::size_t n = process->read(buffer, sizeof buffer);
            if (n == 0 || stopped) break;
            reader.take(std::string_view(buffer, n));
            hand_on(lines);
        }
    }

    // The lines of one read, handed on together.
    void hand_on(std::vector<std::string>& lines) {
        if (!lines.empty() && !stopped) {
            try {
                on_lines(lines);
            } catch (const std::exception& e) {
                output.print(std::string("[DEBUG] ") + e.what());
            }
        }
        lines.clear();
    }

    // The writer's write of one text. A command goes in the console's dialect with its line end,
    // typed text as it was typed. Where the player's text may have left part of a line in the
    // engine's edit line, the launcher's next line begins with a line end of its own, so that it
    // is not appended to that part (inside a quote the part left open, say); "quit" waits for the
    // player's text to be read first, as a byte of it may flush the game's input.
    void write(const queued_text& queued) {
        if (queued.typed) {
            process->write(queued.text);
            edit_line_open = process->on_terminal() && may_leave_line_open(queued.text);
            return;
        }
        if (!process->on_terminal()) {
            // Pipes, where the engine reads nothing typed (and the step sends nothing): the
            // process drops it.
            process->write(queued.text + "\r\n");
            return;
        }
        if (queued.ends_game && edit_line_open) wait_for_typed_text();
        const std::size_t prefix = dialect.command_text("").size();
        const std::string line = dialect.command_text(typeable(queued.text, EDIT_LINE - prefix));
        process->write((edit_line_open ? "\n" : "") + line + '\n');
        edit_line_open = false;
    }

    // The room for the writer's next line: the engine's edit line, and on a console whose pace is
    // known, what the game reads within a question's longest wait.
    std::size_t line_room() const {
        const std::size_t prefix = dialect.command_text("").size();
        std::size_t room = EDIT_LINE - prefix;
        const std::size_t paced = pace.bytes_within(QUESTION_WAIT_SECONDS);
        if (paced != command_queue::WHOLE) {
            // The line end and the prefix are read too.
            room = std::min(room, paced > prefix + 1 ? paced - prefix - 1 : std::size_t{1});
        }
        return room;
    }

    // Waits, for a short time at most, until the game has read what was written to it.
    void wait_for_typed_text() {
        const auto until = std::chrono::steady_clock::now() + TYPED_READ_WAIT;
        while (std::chrono::steady_clock::now() < until) {
            const std::optional<std::size_t> unread = process->unread_input();
            if (!unread || *unread == 0) return;
            std::this_thread::sleep_for(READ_POLL);
        }
    }

    // After a write, waits until the game has read everything written to it, so that the writer
    // chooses the next text only then: a question queued meanwhile goes ahead of every text not yet
    // written. Where the system cannot tell (pipes), the game's reading sets the pace by itself.
    // The game's pace is learnt from the launcher's texts: the player's may be flushed at a byte
    // the console does not take, which would look like a game that reads it all at once.
    void wait_until_read(bool learn_pace) {
        using clock = std::chrono::steady_clock;
        const auto written = clock::now();
        if (learn_pace) pace.written(written);
        bool seen = false;  // the bytes have reached the game's side of the terminal
        std::size_t last_unread = 0;
        while (!stopped) {
            const std::optional<std::size_t> unread = process->unread_input();
            if (!unread) return;
            if (learn_pace) pace.saw_unread(*unread, clock::now());
            if (seen && *unread < last_unread) writer.game_read();
            last_unread = *unread;
            if (*unread > 0) {
                seen = true;
            } else if (seen || clock::now() - written >= ARRIVAL_TIME) {
                if (seen) writer.game_read();
                return;
            }
            std::unique_lock hold(pace_mutex);
            pace_changed.wait_for(hold, READ_POLL, [this] { return stopped.load(); });
        }
    }

    // What the player typed at the launcher's terminal, whole lines: those the launcher answers
    // itself ("\showvars", which the game does not know) are taken out, the rest go to the game as
    // they were typed. False once the session has ended.
    bool forward_typed(std::string_view typed) {
        std::string to_game;
        std::size_t start = 0;
        while (start < typed.size()) {
            const std::size_t end = std::min(typed.find('\n', start), typed.size() - 1);
            const std::string_view line = typed.substr(start, end + 1 - start);
            start = end + 1;
            if (on_event && asks_for_state_echo(line)) {
                try {
                    on_event(engine::state_echo_request{});
                } catch (const std::exception& e) {
                    output.print(std::string("[DEBUG] ") + e.what());
                }
            } else {
                to_game.append(line);
            }
        }
        return to_game.empty() || writer.send_typed(to_game);
    }

    // Ends a wait for the game to read (at the end of the session).
    void stop_waiting() {
        {
            std::lock_guard hold(pace_mutex);
            stopped = true;
        }
        pace_changed.notify_all();
    }

    const std::unique_ptr<child_process> process;
    const console_echo echo;
    line_output& output;
    const console_lines_sink on_lines;
    const console_event_sink on_event;
    console_dialect dialect;
    command_writer writer;
    // The writer's own: how fast the game reads, and whether the player's last text may have left
    // part of a line in the engine's edit line.
    reading_pace pace;
    bool edit_line_open = false;
    std::atomic<bool> stopped{false};
    std::mutex pace_mutex;
    std::condition_variable pace_changed;
    end_notice reader_end;
    end_notice writer_end;
};

game_channel::game_channel(std::shared_ptr<shared> core, std::unique_ptr<typed_input> typed)
    : core_(std::move(core)), typed_(std::move(typed)) {}

std::shared_ptr<game_channel> game_channel::start(const game_start& what, line_output& output,
                                                  console_lines_sink on_lines,
                                                  console_event_sink on_event,
                                                  read_notice on_read) {
    std::unique_ptr<typed_input> typed = what.forward_typed_lines ? open_typed_input() : nullptr;
    auto core = std::make_shared<shared>(
        spawn_game(game_command_line(what.executable, what.game_args), what.console_elsewhere,
                   output),
        what.echo, output, std::move(on_lines), std::move(on_event), std::move(on_read));
    if (core->on_event) core->process->hand_back_to(core->on_event);
    std::shared_ptr<game_channel> channel(new game_channel(core, std::move(typed)));
    try {
        channel->start_threads();
    } catch (const std::exception& e) {
        // Without its threads nobody would follow or end the game.
        core->process->kill();
        throw game_start_error(e.what());
    }
    return channel;
}

void game_channel::start_threads() {
    reader_ = std::thread([core = core_] {
        core->read_console();
        core->reader_end.mark();
    });
    writer_ = std::thread([core = core_] {
        core->writer.run(
            [&core](const queued_text& text) {
                core->write(text);
                core->wait_until_read(!text.typed);
            },
            [&core] {
                return core->process->on_terminal() ? core->line_room() : command_queue::WHOLE;
            });
        core->writer_end.mark();
    });
    if (typed_) {
        // What the player types goes to the game as it is, through the writer like every command.
        forwarder_ = std::thread([core = core_, input = typed_.get()] {
            std::string text;
            bool forwarding = true;
            // A failure ends the forwarding cleanly, said once; the game goes on without it.
            try {
                while (forwarding && input->read(text)) forwarding = core->forward_typed(text);
            } catch (const std::exception& e) {
                core->output.print(std::string("[DEBUG] ") + e.what());
            }
        });
    }
}

game_channel::~game_channel() {
    stop_commands();
    finish_reading(0);
}

void game_channel::send(std::string_view text, text_role role, std::uint64_t serial) {
    try {
        core_->writer.send(text, role, serial);
    } catch (const std::exception& e) {
        core_->output.print(std::string("[DEBUG] Failed to send command: ") + e.what());
    }
}

bool game_channel::shows_key_messages() const { return core_->process->shows_key_messages(); }

void game_channel::look_at_log(double every) { core_->process->look_at_log(every); }

bool game_channel::wait_for_exit_or_interrupt(end_request& ending) {
    return core_->process->wait_for_exit_or_interrupt(ending);
}

bool game_channel::terminate() { return core_->process->terminate(); }

void game_channel::kill() { core_->process->kill(); }

bool game_channel::wait_for_exit(double seconds) { return core_->process->wait_for_exit(seconds); }

void game_channel::stop_with_job() { core_->process->stop_with_job(); }

void game_channel::continue_with_job() { core_->process->continue_with_job(); }

void game_channel::ask_to_quit() {
    if (quit_asked_) return;
    quit_asked_ = std::chrono::steady_clock::now();
    // A game stopped with the launcher's job (Ctrl+Z) would read nothing.
    core_->process->continue_with_job();
    const bool running = !core_->process->wait_for_exit(0);
    if (typed_) typed_->stop();
    // Typed as the player types it, so that the engine saves what it saves at a clean end (its
    // settings) and removes what it removes (its lock of the home folder), which a killed engine
    // leaves behind.
    if (running && core_->process->reads_typed_commands()) {
        core_->writer.close("quit");
    } else {
        core_->writer.close();
    }
    // Only now is the writer let go of the text it waits on: let go earlier, it would type the
    // texts still waiting before they are dropped.
    core_->stop_waiting();
    if (running) core_->process->close_windows();
}

bool game_channel::end_game(const end_waits& waits) {
    ask_to_quit();
    const double asked_ago =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - *quit_asked_).count();
    // The game's own end is the end: what it leaves in its process group is hung up on, as its
    // closing terminal would, and not waited for (an orphan that has ended stays in the group
    // until the system's first process reaps it, which in a container may be never). A game that
    // ended before it was asked has read no "quit" and is not waited for either.
    if (core_->process->wait_for_engine_exit(std::max(0.0, waits.quit - asked_ago))) {
        core_->process->hang_up();
        return true;
    }
    // An engine that did not read its "quit" (it hangs, or stopped reading its console) is asked
    // to end, and killed only when it does not: it can hang in its own SIGTERM handler.
    core_->process->cancel_write();
    if (core_->process->terminate() && core_->process->wait_for_exit(waits.terminate)) return true;
    core_->process->kill();
    return core_->process->wait_for_exit(waits.kill);
}

void game_channel::follow_stops(std::function<void(bool stopped)> notice) {
    core_->process->follow_stops(std::move(notice));
}

void game_channel::stop_commands() {
    if (typed_) typed_->stop();
    core_->writer.close();
    core_->stop_waiting();
    core_->process->cancel_write();
}

bool game_channel::finish_reading(double seconds) {
    if (typed_) typed_->stop();
    if (forwarder_.joinable()) forwarder_.join();
    const bool reader_ended = join_or_leave(reader_, core_->reader_end, seconds);
    // The writer ends once the commands have stopped, unless it is still in a write.
    join_or_leave(writer_, core_->writer_end, WRITER_WAIT_SECONDS);
    return reader_ended;
}

}  // namespace q3al
