#include "console/command_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace q3al {
namespace {

std::vector<std::string> drain(command_queue& queue) {
    std::vector<std::string> texts;
    for (const queued_text& text : queue.close()) texts.push_back(text.text);
    return texts;
}

// The order the writer takes the texts in: the launcher's questions before every other text still
// waiting, each kind in its own order; a question already waiting is not queued again.
TEST(CommandQueue, QuestionsGoAheadOfLongTextsAndWaitOnce) {
    const std::string binds =
        "bind [ \"echo ]\\previoustrack\";bind ] \"echo ]\\nexttrack\";"
        "bind - \"echo ]\\pause\";bind = \"echo ]\\mode\"";
    const std::string title = "s_musicvolume;echo;echo;echo;echo \"Playing: a;b\"";
    struct order_case {
        std::string name;
        std::vector<std::pair<std::string, bool>> pushed;  // text, typed
        std::vector<std::string> written;
    };
    const std::vector<order_case> cases = {
        // A game that reads a character a frame gets the volume question before the key bindings.
        {"volume before bindings", {{binds, false}, {"s_musicvolume", false}}, {"s_musicvolume", binds}},
        // The questions of one moment go as one line, and as a question.
        {"questions of one moment", {{binds, false}, {"s_musicVolume;arena0", false}}, {"s_musicVolume;arena0", binds}},
        // A title's line that carries the track's volume question is no question line.
        {"a title with its question", {{"echo a", false}, {title, false}, {"arena0", false}},
         {"arena0", "echo a", title}},
        {"each kind keeps its order",
         {{"echo a", false},
          {"fs_game", false},
          {"echo b", false},
          {"arena0", false},
          {"serverstatus", false}},
         {"fs_game", "arena0", "serverstatus", "echo a", "echo b"}},
        {"a waiting question waits once",
         {{"fs_game", false},
          {"arena0", false},
          {"fs_game", false},
          {"serverstatus", false},
          {"serverstatus", false}},
         {"fs_game", "arena0", "serverstatus"}},
        // The player asks "s_musicvolume" on the next track and "s_musicVolume" going back; one
        // answer
        // serves both.
        {"the volume in either letter case is one question",
         {{"s_musicVolume", false}, {"s_musicvolume", false}},
         {"s_musicVolume"}},
        {"other texts may well repeat",
         {{"echo a", false}, {"echo a", false}},
         {"echo a", "echo a"}},
        // What the player types goes as it is, whatever it says, ahead of the launcher's texts:
        // it waits behind the one text the writer is handing the game, if any.
        {"typed text goes first and is no question",
         {{"echo a", false}, {"fs_game", true}, {"fs_game", true}, {"fs_game", false}},
         {"fs_game", "fs_game", "fs_game", "echo a"}},
    };
    for (const order_case& c : cases) {
        command_queue queue;
        for (const auto& [text, typed] : c.pushed) queue.push(text, typed);
        std::vector<std::string> written;
        for (std::size_t i = 0; i < c.written.size(); ++i) written.push_back(queue.next()->text);
        EXPECT_EQ(written, c.written) << c.name;
        EXPECT_TRUE(drain(queue).empty()) << c.name;
    }
}

// A text is one console line, the launcher's commands of one moment: where the room allows, it goes
// whole, and what the player typed always does.
TEST(CommandQueue, ALineGoesWhole) {
    command_queue queue;
    queue.push("echo;echo;echo;echo \"Playing: a\"");
    queue.push("say a\r\nsay b", true);
    EXPECT_EQ(queue.next(3)->text, "say a\r\nsay b");
    EXPECT_EQ(queue.next()->text, "echo;echo;echo;echo \"Playing: a\"");
    EXPECT_TRUE(drain(queue).empty());
}

TEST(CommandQueue, AQuestionTakenOutMayBeAskedAgain) {
    command_queue queue;
    EXPECT_EQ(queue.push("fs_game"), command_queue::outcome::queued);
    EXPECT_EQ(queue.push("fs_game"), command_queue::outcome::already_waiting);
    EXPECT_EQ(queue.next()->text, "fs_game");
    EXPECT_EQ(queue.push("fs_game"), command_queue::outcome::queued);
}

// Only the current title reaches the game: one the game has not been handed yet when the next
// comes is dropped, the rest of one it has begun included. Other texts, the player's lines and
// the key bindings among them, are never dropped.
TEST(CommandQueue, ATitleNotReadYetGivesWayToTheNext) {
    const std::string title_a = "echo;echo;echo;echo \"Playing: a\"";
    const std::string title_b = "echo;echo;echo;echo \"Playing: b\"";
    const std::string bind = "bind ] \"echo ]\\nexttrack\"";
    struct title_case {
        std::string name;
        bool a_handed_out;  // the writer took the first title before the second came
        std::vector<std::string> written;
    };
    const std::vector<title_case> cases = {
        {"waiting", false, {"say gg", bind, title_b}},
        {"handed out", true, {title_a, "say gg", bind, title_b}},
    };
    for (const title_case& c : cases) {
        command_queue queue;
        queue.push(title_a, false, text_role::title);
        std::vector<std::string> written;
        if (c.a_handed_out) written.push_back(queue.next()->text);
        queue.push("say gg", true);
        queue.push(bind);
        queue.push(title_b, false, text_role::title);
        while (written.size() < c.written.size()) written.push_back(queue.next()->text);
        EXPECT_EQ(written, c.written) << c.name;
        EXPECT_TRUE(drain(queue).empty()) << c.name;
    }
}

// A question asked again while the first asking still waits is read once, for the newer asking:
// the writer reports that one's reading.
TEST(CommandQueue, AQuestionWaitingOnceCarriesTheNewerAsking) {
    command_queue queue;
    queue.push("s_musicvolume", false, text_role::question, 1);
    EXPECT_EQ(queue.push("s_musicVolume", false, text_role::question, 2),
              command_queue::outcome::already_waiting);
    const auto text = queue.next();
    EXPECT_EQ(text->text, "s_musicvolume");
    EXPECT_EQ(text->serial, 2u);
}

// The writer reports each question read, once the game has taken it, and each one dropped unread.
TEST(CommandWriter, ReportsTheQuestionsReadAndThoseDropped) {
    struct silent_output final : line_output {
        void print(std::string_view) override {}
    } output;
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, bool>> notices;
    command_writer writer(output, [&](std::uint64_t serial, bool read) {
        std::lock_guard hold(mutex);
        notices.emplace_back(serial, read);
    });
    std::vector<std::string> written;
    writer.send("arena0", text_role::question, 7);
    writer.send("echo a");
    std::thread thread([&] {
        writer.run([&](const queued_text& text) {
            written.push_back(text.text);
            if (text.text == "echo a") writer.close();  // the game ends while it reads this
        });
    });
    thread.join();
    writer.send("fs_game", text_role::question, 8);
    EXPECT_EQ(written, (std::vector<std::string>{"arena0", "echo a"}));
    std::lock_guard hold(mutex);
    EXPECT_EQ(notices, (std::vector<std::pair<std::uint64_t, bool>>{{7, true}, {8, false}}));
}

// The first piece of a line: as many of its leading commands as fit the room, cut only at a ";"
// outside quotes, and at least the first command.
TEST(CommandQueue, APieceIsWholeCommandsThatFit) {
    const std::string binds =
        "bind [ echo ]\\prevtrack;bind ] echo ]\\nexttrack;bind \\ echo ]\\musicmode;"
        "bind ' echo ]\\pausetrack";
    const std::vector<std::tuple<std::string, std::size_t, std::string>> cases = {
        {"fs_game", 3, "fs_game"},  // one command goes whole, however long
        {binds, 1000, binds},
        {binds, 60, "bind [ echo ]\\prevtrack;bind ] echo ]\\nexttrack"},
        {binds, 30, "bind [ echo ]\\prevtrack"},
        {binds, 5, "bind [ echo ]\\prevtrack"},
        {"echo \"a;b;c;d\";echo x", 12, "echo \"a;b;c;d\""},
        {"s_musicvolume;echo;echo;echo;echo \"Playing: a\"", 20, "s_musicvolume;echo"},
    };
    for (const auto& [line, room, piece] : cases) {
        EXPECT_EQ(std::string_view(line).substr(0, first_piece(line, room)), piece)
            << line << " " << room;
    }
}

// A long text goes a piece at a time: a question that falls due while the game reads a piece goes
// ahead of the rest, and the text's question number goes with its last piece.
TEST(CommandQueue, ALongTextGoesInPiecesAndAQuestionGoesBetweenThem) {
    command_queue queue;
    queue.push("bind a x;bind b y;bind c z", false, text_role::other, 0);
    queue.push("s_musicvolume;echo;echo \"Playing: a\"", false, text_role::title, 9);
    EXPECT_EQ(queue.next(9)->text, "bind a x");
    queue.push("arena0", false, text_role::question, 5);
    EXPECT_EQ(queue.next(9)->text, "arena0");
    EXPECT_EQ(queue.next(9)->text, "bind b y");
    EXPECT_EQ(queue.next()->text, "bind c z");  // the room of the moment counts
    const queued_text first = *queue.next(20);
    EXPECT_EQ(first.text, "s_musicvolume;echo");
    EXPECT_EQ(first.serial, 0u);
    // The rest of a title still gives way to a newer title.
    queue.push("echo;echo \"Playing: b\"", false, text_role::title, 10);
    const queued_text last = *queue.next(30);
    EXPECT_EQ(last.text, "echo;echo \"Playing: b\"");
    EXPECT_EQ(last.serial, 10u);
    queue.push("echo;echo \"Playing: c\"", false, text_role::title, 11);
    EXPECT_EQ(queue.next(12)->serial, 0u);
    EXPECT_EQ(queue.next(12)->serial, 11u);
    EXPECT_TRUE(drain(queue).empty());
}

// The desktop's volume: one slot, behind the questions. A newer setting replaces one not handed out
// yet, so the game reads a few lines whatever the rate of the sets, and ends at the last value.
TEST(CommandQueue, VolumeSetsKeepOnlyTheNewest) {
    EXPECT_TRUE(is_volume_setting("s_musicvolume 0.25;s_musicVolume"));
    EXPECT_TRUE(is_volume_setting("s_musicvolume 1"));
    EXPECT_FALSE(is_volume_setting("s_musicVolume"));
    EXPECT_FALSE(is_volume_setting("s_musicvolume 0.5;quit"));
    EXPECT_FALSE(is_volume_setting("s_musicvolumex 0.5"));

    command_queue queue;
    queue.push("echo a");
    for (int i = 1; i <= 200; ++i) {
        ASSERT_EQ(queue.push("s_musicvolume 0." + std::to_string(i) + ";s_musicVolume", false,
                             text_role::question, i),
                  command_queue::outcome::queued);
        if (i == 100) {
            // One is handed out; the sets that come while the game reads it wait as one.
            const queued_text handed = *queue.next();
            EXPECT_EQ(handed.text, "s_musicvolume 0.100;s_musicVolume");
            EXPECT_EQ(handed.serial, 100u);
        }
    }
    queue.push("arena0", false, text_role::question, 300);
    EXPECT_EQ(queue.next()->text, "arena0");
    const queued_text newest = *queue.next();
    EXPECT_EQ(newest.text, "s_musicvolume 0.200;s_musicVolume");
    EXPECT_EQ(newest.serial, 200u);
    EXPECT_EQ(queue.next()->text, "echo a");
    EXPECT_TRUE(drain(queue).empty());
}

// What the player types waits behind at most one of the launcher's texts: the one being handed
// out when it came.
TEST(CommandQueue, ThePlayersLineWaitsBehindOneTextAtMost) {
    command_queue queue;
    for (int i = 0; i < 50; ++i) queue.push("echo " + std::to_string(i));
    queue.push("fs_game");
    queue.push("s_musicvolume 0.5;s_musicVolume");
    EXPECT_EQ(queue.next(4)->text, "fs_game");  // handed out before the player typed
    queue.push("say hello\n", true);
    queue.push("say \xc3\xa9\n", true);
    EXPECT_EQ(queue.next(4)->text, "say hello\n");
    EXPECT_EQ(queue.next(4)->text, "say \xc3\xa9\n");  // typed text goes as typed, whole
    EXPECT_EQ(queue.next()->text, "s_musicvolume 0.5;s_musicVolume");
}

// The pace is learnt from the looks at the unread input while the game reads a text: the wait
// before it began reading and a stop in the middle (a map that loads) do not count, and a game
// that takes a whole text between two looks is fast.
TEST(ReadingPace, IsLearntFromTheGamesReading) {
    using namespace std::chrono_literals;
    reading_pace pace;
    EXPECT_EQ(pace.bytes_within(0.5), command_queue::WHOLE);
    const auto t = reading_pace::clock::time_point{} + 1h;
    pace.written(t);
    pace.saw_unread(20, t + 1ms);
    pace.saw_unread(20, t + 3s);  // busy before it reads
    pace.saw_unread(19, t + 3050ms);
    pace.saw_unread(19, t + 3090ms);
    pace.saw_unread(18, t + 3100ms);
    pace.saw_unread(17, t + 5000ms);  // busy in the middle
    pace.saw_unread(16, t + 5050ms);
    pace.saw_unread(14, t + 5150ms);
    EXPECT_NEAR(double(pace.bytes_within(1000.0)), 20000, 1);  // 0.05 s a byte
    EXPECT_NEAR(double(pace.bytes_within(0.5)), 10, 1);
    pace.written(t + 6s);
    pace.saw_unread(30, t + 6001ms);
    pace.saw_unread(0, t + 6003ms);
    EXPECT_GE(pace.bytes_within(0.5), 7000u);
}

// A failure is said once for each cause: the queue full again only after the writer caught up,
// the game's end once, and the full queue of a game that reads is not said to be a game that does
// not.
TEST(CommandWriter, SaysEachFailureOnceAndTruly) {
    struct lines_output final : line_output {
        std::mutex mutex;
        std::vector<std::string> lines;
        void print(std::string_view line) override {
            std::lock_guard hold(mutex);
            lines.emplace_back(line);
        }
    } output;
    command_writer writer(output);
    for (std::size_t i = 0; i < command_queue::MAX_TEXTS + 100; ++i) {
        writer.send("echo " + std::to_string(i));
    }
    writer.close();
    writer.send("echo late");
    writer.send("echo later");
    EXPECT_EQ(output.lines, (std::vector<std::string>{
                                "[DEBUG] Failed to send command: more commands wait for the game "
                                "than it reads",
                                "[DEBUG] Failed to send command: the game has ended"}));
}

TEST(CommandQueue, IsBoundedInTextsAndInBytes) {
    command_queue by_count;
    for (std::size_t i = 0; i < command_queue::MAX_TEXTS; ++i) {
        ASSERT_EQ(by_count.push("echo " + std::to_string(i)), command_queue::outcome::queued);
    }
    EXPECT_EQ(by_count.push("echo one more"), command_queue::outcome::full);
    EXPECT_EQ(by_count.push("fs_game"),
              command_queue::outcome::full);  // the bound counts every text
    by_count.next();
    EXPECT_EQ(by_count.push("echo one more"), command_queue::outcome::queued);

    command_queue by_size;
    const std::string big(command_queue::MAX_BYTES / 2, 'x');
    EXPECT_EQ(by_size.push(big), command_queue::outcome::queued);
    EXPECT_EQ(by_size.push(big), command_queue::outcome::queued);
    EXPECT_EQ(by_size.push("x"), command_queue::outcome::full);
}

TEST(CommandQueue, ClosingHandsBackWhatWaitedAndWakesTheWriter) {
    command_queue queue;
    std::optional<std::string> seen = "not yet";
    std::thread writer([&] {
        while (auto text = queue.next()) seen = text->text;
        seen = std::nullopt;
    });
    queue.push("echo a");
    const std::vector<queued_text> left = queue.close();
    writer.join();
    EXPECT_FALSE(seen);
    EXPECT_LE(left.size(), 1u);
    EXPECT_EQ(queue.push("echo b"), command_queue::outcome::closed);
}

}  // namespace
}  // namespace q3al
