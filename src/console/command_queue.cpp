#include "console/command_queue.h"

#include <algorithm>
#include <iterator>
#include <system_error>
#include <utility>

#include "core/console_commands.h"
#include "support/diagnostics.h"
#include "support/text.h"

namespace q3al {

namespace {

constexpr const char* FAILURE = "[DEBUG] Failed to send command: ";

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

command_queue::outcome command_queue::push(std::string_view cmd, bool typed, text_role role,
                                           std::uint64_t serial) {
    std::lock_guard hold(mutex_);
    if (closed_) return outcome::closed;
    if (typed) role = text_role::other;
    const bool question = !typed && (role == text_role::question || is_query(cmd));
    const auto waiting =
        std::find_if(questions_.begin(), questions_.end(),
                     [cmd](const queued_text& text) { return same_question(text.text, cmd); });
    if (question && waiting != questions_.end()) {
        // The game reads it once, for the newer asking.
        if (serial != 0) waiting->serial = serial;
        return outcome::already_waiting;
    }
    if (role == text_role::title) drop_waiting_title();
    if (questions_.size() + others_.size() >= MAX_TEXTS || bytes_ + cmd.size() > MAX_BYTES) {
        return outcome::full;
    }
    (question ? questions_ : others_)
        .push_back(queued_text{std::string(cmd), typed, std::nullopt, role, serial});
    bytes_ += cmd.size();
    ready_.notify_one();
    return outcome::queued;
}

void command_queue::drop_waiting_title() {
    const auto title = std::find_if(others_.begin(), others_.end(), [](const queued_text& text) {
        return text.role == text_role::title;
    });
    if (title == others_.end()) return;
    bytes_ -= title->text.size();
    others_.erase(title);
}

void command_queue::set_keys(key_messages keys) {
    {
        std::lock_guard hold(mutex_);
        if (closed_) return;
        keys_ = std::move(keys);
    }
    ready_.notify_one();
}

std::optional<queued_text> command_queue::next() {
    std::unique_lock hold(mutex_);
    ready_.wait(hold, [this] { return closed_ || keys_ || !questions_.empty() || !others_.empty(); });
    if (closed_) return std::exchange(last_, std::nullopt);
    if (keys_) return queued_text{{}, false, std::exchange(keys_, std::nullopt)};
    std::deque<queued_text>& lane = questions_.empty() ? others_ : questions_;
    queued_text text = std::move(lane.front());
    lane.pop_front();
    bytes_ -= text.text.size();
    return text;
}

std::vector<queued_text> command_queue::close(std::optional<std::string> last) {
    std::lock_guard hold(mutex_);
    if (!closed_ && last) last_ = queued_text{.text = std::move(*last), .ends_game = true};
    closed_ = true;
    std::vector<queued_text> left(std::make_move_iterator(questions_.begin()),
                                  std::make_move_iterator(questions_.end()));
    left.insert(left.end(), std::make_move_iterator(others_.begin()),
                std::make_move_iterator(others_.end()));
    questions_.clear();
    others_.clear();
    bytes_ = 0;
    ready_.notify_all();
    return left;
}

void command_writer::send(std::string_view cmd, text_role role, std::uint64_t serial) {
    switch (queue_.push(cmd, false, role, serial)) {
        case command_queue::outcome::queued:
        case command_queue::outcome::already_waiting:
            return;
        case command_queue::outcome::full:
            output_.print(std::string(FAILURE) + "the game is not reading its console input");
            tell(serial, false);
            return;
        case command_queue::outcome::closed:
            output_.print(std::string(FAILURE) + "the game has ended");
            tell(serial, false);
            return;
    }
}

void command_writer::show_keys(key_messages keys) { queue_.set_keys(std::move(keys)); }

bool command_writer::send_typed(std::string_view text) {
    return queue_.push(text, true) != command_queue::outcome::closed;
}

void command_writer::run(const write_function& write) {
    while (const std::optional<queued_text> text = queue_.next()) {
        try {
            write(*text);
        } catch (const std::system_error& e) {
            if (!text->ends_game) output_.print(FAILURE + e.code().message());
            tell(text->serial, false);
            continue;
        } catch (const std::exception& e) {
            output_.print(FAILURE + std::string(e.what()));
            tell(text->serial, false);
            continue;
        }
        tell(text->serial, true);
    }
}

void command_writer::close(std::optional<std::string> last) {
    for (const queued_text& dropped : queue_.close(std::move(last))) {
        output_.print(std::string(FAILURE) + "the game has ended");
        tell(dropped.serial, false);
    }
}

}  // namespace q3al
