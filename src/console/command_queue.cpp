#include "console/command_queue.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>

#include "core/console_commands.h"
#include "support/diagnostics.h"
#include "support/text.h"

namespace q3al {

namespace {

constexpr std::string_view FAILURE = "[DEBUG] Failed to send command: ";
constexpr std::string_view GAME_ENDED = "the game has ended";
constexpr std::string_view NOT_READING = "the game is not reading its console input";
constexpr std::string_view TOO_MANY = "more commands wait for the game than it reads";

// Whether two questions ask the same. The music volume is asked as "s_musicvolume" when the
// player skips to the next track and as "s_musicVolume" when it goes back or pauses; the engine
// names the setting "s_musicVolume" in its answer either way, so both spellings are one question.
bool same_question(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace

bool is_query(std::string_view cmd) {
    const auto question = [](std::string_view command) {
        return command == "fs_game" || command == "arena0" || command == "s_musicvolume" ||
               command == "s_musicVolume" || command == "serverstatus";
    };
    // The questions of one moment go as one line.
    const std::vector<std::string_view> commands = split_commands(cmd);
    return !commands.empty() && std::all_of(commands.begin(), commands.end(), question);
}

bool is_volume_setting(std::string_view cmd) {
    bool sets = false;
    for (const std::string_view command : split_commands(cmd)) {
        if (same_question(command, "s_musicvolume")) continue;
        if (!starts_with_ignoring_case(command, "s_musicvolume ")) return false;
        sets = true;
    }
    return sets;
}

std::size_t first_piece(std::string_view line, std::size_t room) {
    if (line.size() <= room) return line.size();
    std::optional<std::size_t> end;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] != ';' || quoted) continue;
        if (i > room && end) break;
        end = i;
        if (i > room) break;  // the first command alone is longer than the room
    }
    return end.value_or(line.size());
}

command_queue::outcome command_queue::push(std::string_view cmd, bool typed, text_role role,
                                           std::uint64_t serial) {
    std::lock_guard hold(mutex_);
    if (closed_) return outcome::closed;
    if (typed) role = text_role::other;
    const bool volume = !typed && is_volume_setting(cmd);
    const bool question = !typed && !volume && (role == text_role::question || is_query(cmd));
    const auto asked =
        std::find_if(questions_.begin(), questions_.end(),
                     [cmd](const queued_text& text) { return same_question(text.text, cmd); });
    if (question && asked != questions_.end()) {
        // The game reads it once, for the newer asking.
        if (serial != 0) asked->serial = serial;
        return outcome::already_waiting;
    }
    if (role == text_role::title) drop_waiting_title();
    if (volume && !volume_.empty()) {
        // Only the newest volume counts: the older setting, not handed out yet, is not typed.
        bytes_ -= volume_.front().text.size();
        volume_.clear();
    }
    if (waiting() >= MAX_TEXTS || bytes_ + cmd.size() > MAX_BYTES) return outcome::full;
    std::deque<queued_text>& lane = typed      ? typed_
                                    : volume   ? volume_
                                    : question ? questions_
                                               : others_;
    lane.push_back(queued_text{std::string(cmd), typed, role, serial});
    bytes_ += cmd.size();
    ready_.notify_one();
    return outcome::queued;
}

std::size_t command_queue::waiting() const {
    return typed_.size() + questions_.size() + volume_.size() + others_.size();
}

void command_queue::drop_waiting_title() {
    const auto title = std::find_if(others_.begin(), others_.end(), [](const queued_text& text) {
        return text.role == text_role::title;
    });
    if (title == others_.end()) return;
    bytes_ -= title->text.size();
    others_.erase(title);
}

queued_text command_queue::take_piece(std::deque<queued_text>& lane, std::size_t room) {
    queued_text& front = lane.front();
    const std::size_t end = front.typed ? front.text.size() : first_piece(front.text, room);
    if (end < front.text.size() && !trim(std::string_view(front.text).substr(end + 1)).empty()) {
        // The rest keeps the text's place, role and question number.
        queued_text piece{front.text.substr(0, end), false, front.role};
        front.text.erase(0, end + 1);
        bytes_ -= end + 1;
        return piece;
    }
    queued_text text = std::move(front);
    lane.pop_front();
    bytes_ -= text.text.size();
    text.text.resize(std::min(end, text.text.size()));
    return text;
}

std::optional<queued_text> command_queue::next(std::size_t room) {
    std::unique_lock hold(mutex_);
    ready_.wait(hold, [this] { return closed_ || waiting() > 0; });
    if (closed_) return std::exchange(last_, std::nullopt);
    for (std::deque<queued_text>* lane : {&typed_, &questions_, &volume_, &others_}) {
        if (!lane->empty()) return take_piece(*lane, room);
    }
    return std::nullopt;  // not reached: something waits
}

bool command_queue::idle() {
    std::lock_guard hold(mutex_);
    return waiting() == 0;
}

std::vector<queued_text> command_queue::close(std::optional<std::string> last) {
    std::lock_guard hold(mutex_);
    if (!closed_ && last) last_ = queued_text{.text = std::move(*last), .ends_game = true};
    closed_ = true;
    std::vector<queued_text> left;
    for (std::deque<queued_text>* lane : {&typed_, &questions_, &volume_, &others_}) {
        left.insert(left.end(), std::make_move_iterator(lane->begin()),
                    std::make_move_iterator(lane->end()));
        lane->clear();
    }
    bytes_ = 0;
    ready_.notify_all();
    return left;
}

void reading_pace::written(clock::time_point now) {
    read_before_ = false;
    gaps_.clear();
    last_ = look{std::numeric_limits<std::size_t>::max(), now};
}

void reading_pace::saw_unread(std::size_t unread, clock::time_point now) {
    if (last_ && last_->unread != std::numeric_limits<std::size_t>::max() &&
        unread < last_->unread) {
        const std::size_t taken = last_->unread - unread;
        // The time before the first byte taken is no reading (the bytes were on their way, or the
        // game busy); after it, each gap between two looks that saw bytes taken is, unless the game
        // stopped reading in between (a map that loads): the median gap leaves such stops out.
        if (read_before_ || taken > 1) {
            const double gap = std::chrono::duration<double>(now - last_->at).count();
            if (gaps_.size() < MAX_GAPS) gaps_.push_back(gap / double(taken));
            std::vector<double> sorted = gaps_;
            std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
            seconds_per_byte_ = sorted[sorted.size() / 2];
        }
        read_before_ = true;
    }
    if (!last_ || unread != last_->unread) last_ = look{unread, now};
}

std::size_t reading_pace::bytes_within(double seconds) const {
    if (!seconds_per_byte_ || *seconds_per_byte_ <= 0) return command_queue::WHOLE;
    const double bytes = seconds / *seconds_per_byte_;
    return bytes >= double(command_queue::WHOLE) ? command_queue::WHOLE
                                                 : static_cast<std::size_t>(bytes);
}

void command_writer::report(std::string_view cause) {
    {
        std::lock_guard hold(reports_mutex_);
        if (std::find(said_.begin(), said_.end(), cause) != said_.end()) return;
        said_.emplace_back(cause);
    }
    output_.print(std::string(FAILURE).append(cause));
}

void command_writer::forget(std::string_view cause) {
    std::lock_guard hold(reports_mutex_);
    said_.erase(std::remove(said_.begin(), said_.end(), cause), said_.end());
}

std::string_view command_writer::full_cause() const {
    const auto last_read = std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(last_read_.load()));
    // A game that reads, only more slowly than texts come, is not said not to read.
    return std::chrono::steady_clock::now() - last_read < READING_SILENCE ? TOO_MANY : NOT_READING;
}

void command_writer::game_read() {
    last_read_ = std::chrono::steady_clock::now().time_since_epoch().count();
}

void command_writer::send(std::string_view cmd, text_role role, std::uint64_t serial) {
    switch (queue_.push(cmd, false, role, serial)) {
        case command_queue::outcome::queued:
        case command_queue::outcome::already_waiting:
            return;
        case command_queue::outcome::full:
            report(full_cause());
            tell(serial, false);
            return;
        case command_queue::outcome::closed:
            report(GAME_ENDED);
            tell(serial, false);
            return;
    }
}

bool command_writer::send_typed(std::string_view text) {
    return queue_.push(text, true) != command_queue::outcome::closed;
}

void command_writer::run(const write_function& write, const room_function& room) {
    while (true) {
        if (queue_.idle()) {
            // Caught up: a queue that fills again is news.
            forget(TOO_MANY);
            forget(NOT_READING);
        }
        const std::optional<queued_text> text = queue_.next(room ? room() : command_queue::WHOLE);
        if (!text) return;
        std::optional<std::string> failure;
        try {
            write(*text);
        } catch (const std::system_error& e) {
            failure = text->ends_game ? "" : e.code().message();
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (!failure && !text->ends_game) {
            std::lock_guard hold(reports_mutex_);
            // A write went through: a write that fails again is news. The game's end stays said.
            said_.erase(std::remove_if(said_.begin(), said_.end(),
                                       [](const std::string& cause) {
                                           return cause != GAME_ENDED && cause != TOO_MANY &&
                                                  cause != NOT_READING;
                                       }),
                        said_.end());
        }
        if (failure && !failure->empty()) report(*failure);
        tell(text->serial, !failure);
    }
}

void command_writer::close(std::optional<std::string> last) {
    for (const queued_text& dropped : queue_.close(std::move(last))) {
        report(GAME_ENDED);
        tell(dropped.serial, false);
    }
}

}  // namespace q3al
