#include "support/diagnostics.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "support/output_queue.h"
#include "support/standard_output.h"
#include "support/text.h"

namespace q3al {

namespace {

// The buffer holds a burst of 20,000 echoed console lines and more (a map load with --debug) while
// a terminal that reads catches up; only a terminal that has stopped reading loses output. Part
// of it is kept for the launcher's own lines, which an echo never takes.
constexpr output_limits LIMITS{4 * 1024 * 1024, 5 * 1024 * 1024};
// What the writer takes from the buffer at once, and what one write hands the terminal at most:
// small enough that a terminal that reads shows progress many times a second.
constexpr std::size_t BATCH_BYTES = 64 * 1024;
constexpr std::size_t WRITE_BYTES = 4 * 1024;
// A terminal that has taken nothing for this long has stopped reading (Ctrl+S, a pager that
// waits): the end of the launcher does not wait for it.
constexpr std::chrono::milliseconds STALLED{500};

class output_buffer {
public:
    void push(std::string_view text) {
        {
            std::lock_guard hold(mutex_);
            queue_.push(text, logging_);
            start_writer_locked();
        }
        changed_.notify_all();
    }

    void begin_log(std::unique_ptr<std::ofstream> log) {
        {
            std::lock_guard hold(mutex_);
            next_log_ = std::move(log);
            logging_ = true;
            start_writer_locked();
        }
        changed_.notify_all();
    }

    void end_log() {
        {
            std::lock_guard hold(mutex_);
            if (!logging_) return;
            logging_ = false;
            queue_.close_start_log();
        }
        changed_.notify_all();
    }

    void silence() { silenced_ = true; }

    bool flush(double seconds) {
        using clock = std::chrono::steady_clock;
        const auto deadline = clock::now() + std::chrono::duration_cast<clock::duration>(
                                                 std::chrono::duration<double>(seconds));
        std::unique_lock hold(mutex_);
        for (;;) {
            if (queue_.empty() && !writing_) return true;
            const auto now = clock::now();
            if (now >= deadline || (writing_ && now - last_progress_ >= STALLED)) return false;
            written_.wait_until(hold, std::min(deadline, now + STALLED / 5));
        }
    }

private:
    void start_writer_locked() {
        // Never joined: the process may end while the terminal holds the writer in a write. It
        // writes with the system's own calls, never through the C library's buffered standard
        // output, so the end of the process has nothing to flush that the terminal could hold.
        if (!started_) {
            started_ = true;
            std::thread([this] { write_lines(); }).detach();
        }
    }

    void write_lines() {
        std::unique_ptr<std::ofstream> log;
        std::unique_lock hold(mutex_);
        for (;;) {
            changed_.wait(hold, [this] { return !queue_.empty() || next_log_; });
            if (next_log_) log = std::move(next_log_);
            output_batch batch = queue_.take(BATCH_BYTES);
            if (batch.empty()) continue;
            writing_ = true;
            last_progress_ = std::chrono::steady_clock::now();
            hold.unlock();
            // The log first: it is a file, and it is there for a player who has no terminal.
            if (log && !batch.start_log.empty()) {
                *log << batch.start_log;
                log->flush();
            }
            if (batch.closes_start_log) log.reset();
            if (!silenced_) write_in_pieces(batch.terminal);
            hold.lock();
            writing_ = false;
            queue_.written(batch);
            written_.notify_all();
        }
    }

    // Writes `text` a piece at a time, noting each piece the terminal has taken.
    void write_in_pieces(std::string_view text) {
        while (!text.empty()) {
            const std::string_view piece = text.substr(0, WRITE_BYTES);
            if (!write_standard_output(piece)) return;
            text.remove_prefix(piece.size());
            std::lock_guard hold(mutex_);
            last_progress_ = std::chrono::steady_clock::now();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable written_;
    output_queue queue_{LIMITS};
    std::chrono::steady_clock::time_point last_progress_;  // the terminal last took output
    bool logging_ = false;
    bool writing_ = false;
    bool started_ = false;
    std::atomic<bool> silenced_{false};
    std::unique_ptr<std::ofstream> next_log_;
};

// Never destroyed: its writer may still be in a write when the process ends.
output_buffer& output() {
    static output_buffer* buffer = new output_buffer;
    return *buffer;
}

}  // namespace

// Lines carry names read from files and from the game: none may drive the terminal.
void print_line(std::string_view text) { output().push(printable(text)); }

line_output& process_output() {
    struct buffered final : line_output {
        void print(std::string_view line) override { print_line(line); }
    };
    static buffered the_output;
    return the_output;
}

void begin_start_log(const std::filesystem::path& path) {
    if (path.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    auto log = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!*log) return;
    output().begin_log(std::move(log));
}

void end_start_log() { output().end_log(); }

void silence_diagnostics() { output().silence(); }

bool flush_diagnostics(double seconds) { return output().flush(seconds); }

}  // namespace q3al
