// The commands on their way into the game's console. Whoever sends a command only queues its text
// (never waiting on the game); one writer thread per game takes the texts out and writes each one
// whole. The engine reads its console input one character a frame and not at all while it loads a
// map, so a write can block for a long time: only the writer ever waits on it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/key_bindings.h"
#include "core/steps.h"
#include "support/diagnostics.h"

namespace q3al {

// Whether a console line holds only the launcher's questions to the game ("fs_game", "arena0",
// "s_musicvolume", "s_musicVolume", "serverstatus"; several are separated by ";").
bool is_query(std::string_view cmd);

// One text on its way: a command of the launcher's, or text the player typed at the launcher's
// terminal, which goes to the game as it was typed.
struct queued_text {
    std::string text;
    bool typed = false;
    // Instead of a text: what the music keys show next, for a game that shows it from files.
    std::optional<key_messages> keys = std::nullopt;
    text_role role = text_role::other;
    // The question the text asks: its reading is reported. Of a text handed out in pieces, the
    // last piece carries it.
    std::uint64_t serial = 0;
    // The text that ends the game ("quit"): a game that has ended already needs no report of it.
    bool ends_game = false;

    bool operator==(const queued_text&) const = default;
};

// Bounded, closed once at the end of the session. Console lines are untrusted input that can ask
// for commands at any rate, so the queue refuses texts instead of growing without bound.
//
// The questions go out before every other text still waiting: the game reads a character a frame,
// and a question stuck behind key bindings or announcements would have its answer (the music
// volume above all) come a second or more late. Among themselves the questions keep their order,
// and so do the other texts. The same question waiting twice would only get the same answer twice,
// so it waits once, in its old place, for the newer asking. A title still waiting when the next
// one comes is dropped, the part of it not handed out yet included: the game is shown only the
// track that plays.
class command_queue {
  public:
    static constexpr std::size_t MAX_TEXTS = 256;
    static constexpr std::size_t MAX_BYTES = 64 * 1024;

    enum class outcome { queued, already_waiting, full, closed };

    outcome push(std::string_view cmd, bool typed = false, text_role role = text_role::other,
                 std::uint64_t serial = 0);
    // What the music keys show next: only the newest counts, and it goes ahead of every text.
    void set_keys(key_messages keys);
    // The next text for the writer, waiting for one; nothing once the queue is closed. A text is
    // one console line, and goes whole: its commands are the launcher's at one moment.
    std::optional<queued_text> next();
    // Ends the queue and hands back the texts that were still waiting, in the order they would
    // have been written. A `last` text still goes to the writer, ahead of them all, and is the
    // queue's last.
    std::vector<queued_text> close(std::optional<std::string> last = std::nullopt);

  private:
    void drop_waiting_title();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<queued_text> questions_;
    std::deque<queued_text> others_;
    std::optional<key_messages> keys_;
    std::optional<queued_text> last_;
    std::size_t bytes_ = 0;
    bool closed_ = false;
};

// The writer's half: queues texts for the writer thread, reports what cannot be queued or written,
// and drops what is still waiting at the end of the session.
class command_writer {
  public:
    // Whether the game has read the text of the question `serial` (false: it was dropped unread).
    using read_notice = std::function<void(std::uint64_t serial, bool read)>;

    // What cannot be queued or written is said on `output`; when the game has read a question, or
    // it was dropped unread, `notice` is told (on the writer's thread, or on the sender's).
    explicit command_writer(line_output& output, read_notice notice = {})
        : output_(output), notice_(std::move(notice)) {}

    // Writes one whole text to the game, blocking as long as the game takes to read it; throws
    // std::system_error when the write fails.
    using write_function = std::function<void(const queued_text& text)>;

    // Queues a command text; one that cannot be queued is reported as a failed send.
    void send(std::string_view cmd, text_role role = text_role::other, std::uint64_t serial = 0);
    // Queues text the player typed; false once the session has ended. Typed text that finds the
    // queue full is dropped, as keys typed at a game that does not read are.
    bool send_typed(std::string_view text);
    // Hands the writer what the music keys show next.
    void show_keys(key_messages keys);
    // The writer thread's body: writes texts until the queue is closed.
    void run(const write_function& write);
    // Drops what is still waiting, each text with the usual failure line, and lets the writer end
    // after the write it may be in and, when given, after writing `last` (the game's "quit").
    void close(std::optional<std::string> last = std::nullopt);

  private:
    void tell(std::uint64_t serial, bool read) const {
        if (serial != 0 && notice_) notice_(serial, read);
    }

    line_output& output_;
    const read_notice notice_;
    command_queue queue_;
};

}  // namespace q3al
