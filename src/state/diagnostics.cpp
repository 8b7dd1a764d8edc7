/*
 * Takes diagnostic lines from the calling threads into a bounded queue, which one detached writer
 * thread empties to standard output and, while a start log is open, to its file. Callers hold the
 * mutex only to change the queue or to leave a new log or sink for the writer, which alone writes
 * to them, so a stuck terminal costs lines but blocks no caller of print_line. flush waits, up to
 * a limit, for the queue to run dry.
 */
#include "state/diagnostics.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace q3al {

namespace {

// Enough for every line of a start and of a busy --debug second; a terminal that does not take
// more than this is not read by anyone.
constexpr std::size_t MAX_BUFFERED_BYTES = 256 * 1024;

// Whether a line belongs in the start log is settled when it is queued, so lines queued before
// begin_log stay out of the file however late they are written.
struct queued_line {
    std::string text;
    bool to_start_log = false;
    bool closes_start_log = false;
};

class output_buffer {
public:
    void push(std::string_view text) {
        {
            std::lock_guard hold(mutex_);
            // The limit is 262144 bytes: with 262100 waiting, a line of 44 still fits and one of
            // 45 is dropped and counted.
            if (bytes_ + text.size() > MAX_BUFFERED_BYTES) {
                ++dropped_;
                return;
            }
            // The count goes in ahead of the first line that fits again, so the gap is reported at
            // the place where it happened.
            if (dropped_ != 0) {
                add_locked("[DEBUG] " + std::to_string(dropped_) + " lines of output were dropped: nothing read them.");
                dropped_ = 0;
            }
            add_locked(std::string(text));
            start_writer_locked();
        }
        changed_.notify_all();
    }

    void begin_log(std::unique_ptr<std::ofstream> log) {
        std::lock_guard hold(mutex_);
        next_log_ = std::move(log);
        logging_ = true;
        start_writer_locked();
    }

    void end_log() {
        {
            std::lock_guard hold(mutex_);
            if (!logging_) return;
            logging_ = false;
            // The end of the log travels through the queue as a marker: the writer closes the file
            // only after the lines queued before it have been written there.
            lines_.push_back({{}, false, true});
        }
        changed_.notify_all();
    }

    void silence() {
        std::FILE* null_out = std::fopen("/dev/null", "w");
        // When the null device cannot be opened, the lines keep going where they went.
        if (null_out == nullptr) return;
        std::lock_guard hold(mutex_);
        next_sink_ = null_out;
    }

    bool flush(double seconds) {
        std::unique_lock hold(mutex_);
        // A line being written has already left the queue, so an empty queue alone does not mean
        // that its text is out. The result is false when the time runs out first.
        return written_.wait_for(hold, std::chrono::duration<double>(seconds),
                                 [this] { return lines_.empty() && !writing_; });
    }

private:
    void add_locked(std::string text) {
        bytes_ += text.size();
        lines_.push_back({std::move(text), logging_, false});
    }

    void start_writer_locked() {
        // Never joined: the process may end while the terminal holds the writer in a write.
        if (!started_) {
            started_ = true;
            std::thread([this] { write_lines(); }).detach();
        }
    }

    void write_lines() {
        std::FILE* sink = stdout;
        std::unique_ptr<std::ofstream> log;
        std::unique_lock hold(mutex_);
        for (;;) {
            changed_.wait(hold, [this] { return !lines_.empty() || next_log_ || next_sink_; });
            // Sink and log are taken over before the next line, so lines still waiting when
            // silence is called go to the new sink too.
            if (next_sink_ != nullptr) sink = std::exchange(next_sink_, nullptr);
            if (next_log_) log = std::move(next_log_);
            if (lines_.empty()) continue;
            queued_line line = std::move(lines_.front());
            lines_.pop_front();
            writing_ = true;
            hold.unlock();
            if (line.closes_start_log) {
                log.reset();
            } else {
                std::fwrite(line.text.data(), 1, line.text.size(), sink);
                std::fputc('\n', sink);
                std::fflush(sink);
                if (line.to_start_log && log) {
                    *log << line.text << '\n';
                    log->flush();
                }
            }
            hold.lock();
            writing_ = false;
            // Subtracted only after the write: the line in hand counts towards the limit until
            // then. The marker has no text and takes off nothing.
            bytes_ -= line.text.size();
            written_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable written_;
    std::deque<queued_line> lines_;
    std::size_t bytes_ = 0;
    std::size_t dropped_ = 0;
    bool logging_ = false;
    bool writing_ = false;
    bool started_ = false;
    std::unique_ptr<std::ofstream> next_log_;
    std::FILE* next_sink_ = nullptr;
};

// Never destroyed: its writer may still be in a write when the process ends.
output_buffer& output() {
    static output_buffer* buffer = new output_buffer;
    return *buffer;
}

}  // namespace

void print_line(std::string_view text) { output().push(text); }

void begin_start_log(const std::filesystem::path& path) {
    if (path.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    auto log = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    // Failure to create the folders shows here as a file that does not open; logging then never
    // begins and lines go to the sink alone.
    if (!*log) return;
    output().begin_log(std::move(log));
}

void end_start_log() { output().end_log(); }

void silence_diagnostics() { output().silence(); }

bool flush_diagnostics(double seconds) { return output().flush(seconds); }

}  // namespace q3al
