/*
 * Checks what the command queue promises about order, repeated questions, its two limits and
 * closing. The tests push texts and judge by the outcome returned, by `next`, which takes the
 * oldest text out, or by `close`, which hands back what still waits. The last test reads from a
 * second thread, as a writer would.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/command_queue.h"

namespace q3al {
namespace {

std::vector<std::string> texts_of(const std::vector<queued_text>& queued) {
    std::vector<std::string> texts;
    for (const queued_text& text : queued) texts.push_back(text.text);
    return texts;
}

// Of the first eleven texts eight stay: the second fs_game, arena0 and serverstatus are dropped.
// The comparison minds case, so s_musicvolume is no repeat of s_musicVolume.
TEST(CommandQueue, KeepsTheOrderAndAsksEachWaitingQuestionOnce) {
    command_queue queue;
    for (const char* text : {"bind x", "fs_game", "arena0", "fs_game", "s_musicVolume", "echo a", "arena0",
                             "s_musicvolume", "serverstatus", "serverstatus", "echo a"}) {
        queue.push(text);
    }
    // What the player types goes as it is, whatever it says.
    queue.push("fs_game\n", true);
    queue.push("fs_game", true);
    // Other texts may well repeat: only the questions are kept once.
    EXPECT_EQ(texts_of(queue.close()), (std::vector<std::string>{"bind x", "fs_game", "arena0", "s_musicVolume", "echo a",
                                                       "s_musicvolume", "serverstatus", "echo a", "fs_game\n", "fs_game"}));
}

TEST(CommandQueue, AQuestionTakenOutMayBeAskedAgain) {
    command_queue queue;
    EXPECT_EQ(queue.push("fs_game"), command_queue::outcome::queued);
    EXPECT_EQ(queue.push("fs_game"), command_queue::outcome::already_waiting);
    // Taking the text out ends its wait, so the same question is new again for the next push.
    EXPECT_EQ(queue.next()->text, "fs_game");
    EXPECT_EQ(queue.push("fs_game"), command_queue::outcome::queued);
}

TEST(CommandQueue, IsBoundedInTextsAndInBytes) {
    command_queue by_count;
    for (std::size_t i = 0; i < command_queue::MAX_TEXTS; ++i) {
        ASSERT_EQ(by_count.push("echo " + std::to_string(i)), command_queue::outcome::queued);
    }
    EXPECT_EQ(by_count.push("echo one more"), command_queue::outcome::full);
    by_count.next();
    EXPECT_EQ(by_count.push("echo one more"), command_queue::outcome::queued);

    command_queue by_size;
    // Two halves use up the byte limit with just two texts, so here it is the size that turns away
    // one more byte.
    const std::string big(command_queue::MAX_BYTES / 2, 'x');
    EXPECT_EQ(by_size.push(big), command_queue::outcome::queued);
    EXPECT_EQ(by_size.push(big), command_queue::outcome::queued);
    EXPECT_EQ(by_size.push("x"), command_queue::outcome::full);
}

TEST(CommandQueue, ClosingHandsBackWhatWaitedAndWakesTheWriter) {
    command_queue queue;
    // The first value is neither a sent text nor nullopt, so the check after the join shows that
    // the writer's loop really ended.
    std::optional<std::string> seen = "not yet";
    std::thread writer([&] {
        while (auto text = queue.next()) seen = text->text;
        seen = std::nullopt;
    });
    queue.push("echo a");
    const std::vector<queued_text> left = queue.close();
    writer.join();
    EXPECT_FALSE(seen);
    // The writer may have taken the text before the close or not, so one text left and none are
    // both right.
    EXPECT_LE(left.size(), 1u);
    EXPECT_EQ(queue.push("echo b"), command_queue::outcome::closed);
}

}  // namespace
}  // namespace q3al
