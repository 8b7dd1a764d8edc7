#include "console/command_queue.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
        // What the player types goes as it is, whatever it says, and in its place among the texts.
        {"typed text is no question",
         {{"echo a", false}, {"fs_game", true}, {"fs_game", true}, {"fs_game", false}},
         {"fs_game", "echo a", "fs_game", "fs_game"}},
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

// A text is one console line, the launcher's commands of one moment: it goes whole, and so does
// what the player typed.
TEST(CommandQueue, ALineGoesWhole) {
    command_queue queue;
    queue.push("echo;echo;echo;echo \"Playing: a\"");
    queue.push("say a\r\nsay b", true);
    EXPECT_EQ(queue.next()->text, "echo;echo;echo;echo \"Playing: a\"");
    EXPECT_EQ(queue.next()->text, "say a\r\nsay b");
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
