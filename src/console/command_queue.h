// The commands on their way into the game's console. Whoever sends a command only queues its text
// (never waiting on the game); one writer thread per game takes the texts out and writes each one
// whole. The engine reads its console input one character a frame and not at all while it loads a
// map, so a write can block for a long time: only the writer ever waits on it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// The game's console is a narrow pipe: it reads a character a frame. What the player typed at the
// launcher's terminal goes first, so that it waits behind at most the one text the writer is
// handing the game. The questions go next, before every other text still waiting: a question
// stuck behind key bindings or announcements would have its answer (the music volume above all)
// come a second or more late. A long text is handed out a piece at a time, each piece one console
// line of whole commands that fits the room the writer gives (`next`), so that a question that
// falls due meanwhile goes ahead of the rest. Among themselves the questions keep their order, and
// so do the other texts. The same question waiting twice would only get the same answer twice, so
// it waits once, in its old place, for the newer asking. The volume the desktop sets has one slot,
// behind the questions: a newer setting replaces one not handed out yet, so a slider dragged fast
// types its last value, not every step of the way. A title still waiting when the next one comes
// is dropped, the part of it not handed out yet included: the game is shown only the track that
// plays.
class command_queue {
  public:
    static constexpr std::size_t MAX_TEXTS = 256;
    static constexpr std::size_t MAX_BYTES = 64 * 1024;
    // Room enough for any text: handed out whole.
    static constexpr std::size_t WHOLE = static_cast<std::size_t>(-1);

    enum class outcome { queued, already_waiting, full, closed };

    outcome push(std::string_view cmd, bool typed = false, text_role role = text_role::other,
                 std::uint64_t serial = 0);
    // The next text for the writer, waiting for one; nothing once the queue is closed. A text of
    // the launcher's longer than `room` bytes is handed out in pieces: as many of its leading
    // commands as fit (at least one), the rest staying in its place. The last piece carries the
    // text's question number. What the player typed goes whole, as it was typed.
    std::optional<queued_text> next(std::size_t room = WHOLE);
    // Whether nothing waits (the writer has caught up).
    bool idle();
    // Ends the queue and hands back the texts that were still waiting, in the order they would
    // have been written. A `last` text still goes to the writer, ahead of them all, and is the
    // queue's last.
    std::vector<queued_text> close(std::optional<std::string> last = std::nullopt);

  private:
    void drop_waiting_title();
    queued_text take_piece(std::deque<queued_text>& lane, std::size_t room);
    std::size_t waiting() const;

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<queued_text> typed_;
    std::deque<queued_text> questions_;
    std::deque<queued_text> volume_;  // the desktop's newest volume setting, at most one
    std::deque<queued_text> others_;
    std::optional<queued_text> last_;
    std::size_t bytes_ = 0;
    bool closed_ = false;
};

// Whether a console line only sets the game's music volume and asks for it back
// ("s_musicvolume 0.25;s_musicVolume"): the desktop's volume, of which only the newest counts.
bool is_volume_setting(std::string_view cmd);

// The length of the first piece of a console line that fits `room` bytes: its leading commands up
// to a ";" outside double quotes, as many as fit, and at least the first.
std::size_t first_piece(std::string_view line, std::size_t room);

// How fast the game reads its console, learnt from the writer's looks at the game's unread input
// while the game reads a text: the median time a byte between the looks that saw bytes taken, so
// that a stop in the middle of a text (a map that loads) does not count as reading. Unknown at
// first: the texts go whole until the game has shown its pace.
class reading_pace {
  public:
    using clock = std::chrono::steady_clock;

    // A text was just written.
    void written(clock::time_point now);
    // The game had `unread` bytes of it left at `now`.
    void saw_unread(std::size_t unread, clock::time_point now);
    // How many bytes the game reads within `seconds` (WHOLE while its pace is unknown).
    std::size_t bytes_within(double seconds) const;

  private:
    struct look {
        std::size_t unread;
        clock::time_point at;
    };
    // The gaps of one text looked at, at most this many.
    static constexpr std::size_t MAX_GAPS = 64;
    std::optional<look> last_;             // the last look that saw the unread bytes change
    bool read_before_ = false;             // the game has taken bytes of the text before
    std::vector<double> gaps_;             // seconds a byte, between looks that saw bytes taken
    std::optional<double> seconds_per_byte_;
};

// The writer's half: queues texts for the writer thread, reports what cannot be queued or written,
// and drops what is still waiting at the end of the session. A failure is said once for each
// cause: again only once the writer has caught up since (a full queue), once a write has gone
// through since (a failed write), or never again (the game has ended).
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
    // The room for the next console line, in bytes of command text.
    using room_function = std::function<std::size_t()>;

    // How long a game that has read nothing is taken for one that does not read its console: a
    // game reads a byte every frame, and runs two frames a second even while it struggles.
    static constexpr std::chrono::milliseconds READING_SILENCE{500};

    // Queues a command text; one that cannot be queued is reported as a failed send.
    void send(std::string_view cmd, text_role role = text_role::other, std::uint64_t serial = 0);
    // Queues text the player typed; false once the session has ended. Typed text that finds the
    // queue full is dropped, as keys typed at a game that does not read are.
    bool send_typed(std::string_view text);
    // The game has just read some of what was written to it.
    void game_read();
    // The writer thread's body: writes texts until the queue is closed, each text of the
    // launcher's in pieces that fit `room` (whole without it).
    void run(const write_function& write, const room_function& room = {});
    // Drops what is still waiting, with one failure line, and lets the writer end after the write
    // it may be in and, when given, after writing `last` (the game's "quit").
    void close(std::optional<std::string> last = std::nullopt);

  private:
    void tell(std::uint64_t serial, bool read) const {
        if (serial != 0 && notice_) notice_(serial, read);
    }
    // Says "[DEBUG] Failed to send command: " and the cause, unless it has been said already.
    void report(std::string_view cause);
    void forget(std::string_view cause);
    std::string_view full_cause() const;

    line_output& output_;
    const read_notice notice_;
    command_queue queue_;
    std::mutex reports_mutex_;
    std::vector<std::string> said_;
    std::atomic<std::chrono::steady_clock::rep> last_read_{
        std::chrono::steady_clock::now().time_since_epoch().count()};
};

}  // namespace q3al
