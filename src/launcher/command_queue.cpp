/*
 * Carries console commands from their senders to the loop in run, through a bounded queue under
 * one mutex. Senders push and return without waiting for the write; run takes the texts in order.
 * Closing is final: it refuses later pushes, wakes the loop and reports each text still queued.
 */
#include "launcher/command_queue.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "state/diagnostics.h"

namespace q3al {

namespace {

constexpr const char* FAILURE = "[DEBUG] Failed to send command: ";

}  // namespace

// Matches the whole text, case included: "fs_game arena" is no query.
bool is_query(std::string_view cmd) {
    return cmd == "fs_game" || cmd == "arena0" || cmd == "s_musicvolume" || cmd == "s_musicVolume" ||
           cmd == "serverstatus";
}

command_queue::outcome command_queue::push(std::string_view cmd, bool typed) {
    std::lock_guard hold(mutex_);
    if (closed_) return outcome::closed;
    const queued_text text{std::string(cmd), typed};
    // Checked before the limits, so a repeated query is already_waiting even when the queue is
    // full.
    if (!typed && is_query(cmd) && std::find(texts_.begin(), texts_.end(), text) != texts_.end()) {
        return outcome::already_waiting;
    }
    // Filling bytes_ exactly to MAX_BYTES is allowed: with 10 bytes left, a 10-byte command fits
    // and an 11-byte one does not.
    if (texts_.size() >= MAX_TEXTS || bytes_ + cmd.size() > MAX_BYTES) return outcome::full;
    texts_.push_back(text);
    bytes_ += cmd.size();
    ready_.notify_one();
    return outcome::queued;
}

std::optional<queued_text> command_queue::next() {
    std::unique_lock hold(mutex_);
    ready_.wait(hold, [this] { return closed_ || !texts_.empty(); });
    if (closed_) return std::nullopt;
    queued_text text = std::move(texts_.front());
    texts_.pop_front();
    // Keeps bytes_ the sum of the queued sizes; without it, the queue would end up refusing
    // everything.
    bytes_ -= text.text.size();
    return text;
}

std::vector<queued_text> command_queue::close() {
    std::lock_guard hold(mutex_);
    closed_ = true;
    std::vector<queued_text> left(std::make_move_iterator(texts_.begin()), std::make_move_iterator(texts_.end()));
    texts_.clear();
    bytes_ = 0;
    ready_.notify_all();
    return left;
}

void command_writer::send(std::string_view cmd) {
    switch (queue_.push(cmd)) {
        case command_queue::outcome::queued:
        case command_queue::outcome::already_waiting:
            return;
        case command_queue::outcome::full:
            throw std::runtime_error("the game is not reading its console input");
        case command_queue::outcome::closed:
            break;
    }
    throw std::runtime_error("the game has ended");
}

bool command_writer::send_typed(std::string_view text) {
    return queue_.push(text, true) != command_queue::outcome::closed;
}

// A system_error costs only the text being written; any other exception leaves the loop.
void command_writer::run(const write_function& write) {
    while (const std::optional<queued_text> text = queue_.next()) {
        try {
            write(*text);
        } catch (const std::system_error& e) {
            print_line(FAILURE + e.code().message());
        }
    }
}

// A text that run has already taken is not counted here.
void command_writer::close() {
    const std::size_t dropped = queue_.close().size();
    for (std::size_t i = 0; i < dropped; ++i) print_line(std::string(FAILURE) + "the game has ended");
}

}  // namespace q3al
