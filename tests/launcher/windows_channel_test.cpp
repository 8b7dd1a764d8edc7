// The game on pipes, for real: the engine simulator built for Windows is copied into a game folder
// as qgame.dll and started by the launcher's channel, under wine here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "launcher/game_channel.h"
#include "launcher/lock_queries.h"
#include "launcher/platform.h"
#include "state/launcher_state.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace q3al {
namespace {

using test::read_file;
using test::temp_dir;
using test::wait_until;

// Returns just the lines closed by a line feed: "a\nb" gives "a" alone. Tests that wait for a
// number of lines therefore don't count one still being written. A carriage return stays at the
// end of its line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A game folder with the simulator as ./qgame.dll, made the working folder while the test runs.
class WindowsChannel : public testing::Test {
protected:
    // The working folder has to change before a game is started, because the game is named
    // relative to it, as ./qgame.dll. The old folder is noted first for TearDown.
    void SetUp() override {
        the_state().reset();
        std::filesystem::copy_file(Q3AL_ENGINE_SIM_PATH, folder / "qgame.dll");
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
    }
    // The child is ended first, so that its output can come to an end, and reading is finished
    // while `lines_` and `mutex_`, which the callback uses, still exist. The working folder is
    // left last, before `folder` is destroyed, since Windows does not delete a folder that a
    // process is working in.
    void TearDown() override {
        if (game && !game->has_exited()) {
            game->terminate();
            game->wait_for_exit(5);
        }
        if (game) {
            game->stop_commands();
            game->finish_reading(10);
        }
        std::filesystem::current_path(previous_);
    }

    // Adds one command for the simulator. Binary mode keeps the line end a bare line feed on
    // Windows, and closing the stream on return hands the line to the system.
    void control(const std::string& line) {
        std::ofstream out(folder / "sim-control.txt", std::ios::app | std::ios::binary);
        out << line << '\n';
    }

    // Lines can arrive while the test is looking at them, so the callback takes the same mutex as
    // `lines()`. A second call replaces `game`, and TearDown then sees only the newer child.
    void start(const std::vector<std::string>& args = {}) {
        game = start_game(DEFAULT_GAME_EXE, args, {"q3a-launcher"},
                          [this](const std::string& line, const std::shared_ptr<game_process>&) {
                              std::lock_guard hold(mutex_);
                              lines_.push_back(line);
                          });
    }

    // Returns a copy, so that the caller can search it without holding up the callback.
    std::vector<std::string> lines() {
        std::lock_guard hold(mutex_);
        return lines_;
    }
    // The whole line has to match, and lines that came before the call count too.
    bool saw_line(const std::string& line) {
        return wait_until([&] {
            const auto seen = lines();
            return std::find(seen.begin(), seen.end(), line) != seen.end();
        });
    }

    temp_dir folder;
    std::shared_ptr<game_child> game;

private:
    std::filesystem::path previous_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Our joining of the command line, then the C runtime's own splitting in the child.
TEST_F(WindowsChannel, TheArgumentsArriveAsTheyWereGivenThroughTheCommandLine) {
    // These are the hard cases of Windows quoting: an empty argument, white space, quotes, and
    // backslashes that stand before a quote or at the end, where they could be taken for escapes.
    const std::vector<std::string> args = {"+set", "fs_game", "arena", "", "two words", "tab\there", "say \"hi\"",
                                           "back\\slash", "ends\\", "\\\\\"", "a\\\\b c"};
    start(args);
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(folder / "sim-args.txt"); }));
    // The program's name comes first, then the launcher's own +set ttycon 1, ahead of what the
    // caller gave.
    std::vector<std::string> expected = {"./qgame.dll", "+set", "ttycon", "1"};
    expected.insert(expected.end(), args.begin(), args.end());
    // The file can exist before it is complete, so its number of lines is awaited before the
    // contents are compared.
    ASSERT_TRUE(wait_until([&] { return lines_of(read_file(folder / "sim-args.txt")).size() == expected.size(); }));
    std::vector<std::string> received = lines_of(read_file(folder / "sim-args.txt"));
    EXPECT_EQ(received, expected);
}

TEST_F(WindowsChannel, LinesAreDeliveredTrimmedWithNothingTakenAsAPrompt) {
    // Written before the start, so that the commands are already there when the simulator runs.
    // Outer spaces and colour sequences are expected to go, while a leading ] stays.
    control("print   first line  ");
    control("print ]not a prompt");
    control("print \x1b[1;31mcoloured\x1b[0m");
    start();
    EXPECT_TRUE(saw_line("first line"));
    EXPECT_TRUE(saw_line("]not a prompt"));
    EXPECT_TRUE(saw_line("coloured"));
}

TEST_F(WindowsChannel, CommandsFromManyThreadsArriveWholeWithCarriageReturnAndLineFeed) {
    start();
    constexpr int THREADS = 4, EACH = 25;
    std::vector<std::thread> senders;
    for (int t = 0; t < THREADS; ++t) {
        senders.emplace_back([this, t] {
            for (int i = 0; i < EACH; ++i) {
                send_command(game, "echo thread " + std::to_string(t) + " command " + std::to_string(i) +
                                       " with a long enough text to need more than one piece");
            }
        });
    }
    for (std::thread& sender : senders) sender.join();
    // The threads' lines may come in any order, so the test checks that there are 4 * 25 = 100 and
    // that both ends of each are intact. Splitting at the line feed leaves the carriage return,
    // which the ending includes.
    ASSERT_TRUE(wait_until([&] { return lines_of(read_file(folder / "sim-received.txt")).size() == THREADS * EACH; }));
    for (const std::string& line : lines_of(read_file(folder / "sim-received.txt"))) {
        ASSERT_TRUE(line.starts_with("echo thread ")) << line;
        EXPECT_TRUE(line.ends_with(" with a long enough text to need more than one piece\r")) << line;
    }
}

TEST_F(WindowsChannel, TheGameEndsByItselfOrWhenTerminated) {
    control("exit 3");
    start();
    EXPECT_TRUE(game->wait_for_exit(10));
    EXPECT_TRUE(game->has_exited());
    EXPECT_TRUE(game->finish_reading(10));
    // The first game is shut down fully here, because the next start replaces `game` and TearDown
    // no longer reaches it.
    game->stop_commands();

    // Left in place, the file would tell the second game to exit as well, and it could not be seen
    // running.
    std::filesystem::remove(folder / "sim-control.txt");
    start();
    EXPECT_FALSE(game->has_exited());
    EXPECT_TRUE(game->terminate());
    EXPECT_TRUE(game->wait_for_exit(5));
}

// The lock's question whether its owner still runs: the launcher here still holds the ended game's
// process handle, which keeps the ID taken, yet the game counts as ended.
TEST_F(WindowsChannel, AnEndedProcessWhoseIdIsStillHeldCountsAsEnded) {
    start();
    // The file may be read half written; the line end shows that the number is whole. In the parse
    // below, `substr(4)` skips "pid=" and `stoll` stops at the first character that is no digit,
    // so further lines do no harm.
    ASSERT_TRUE(wait_until([&] {
        const std::string env = read_file(folder / "sim-env.txt");
        return env.starts_with("pid=") && env.ends_with("\n");
    }));
    const long long pid = std::stoll(read_file(folder / "sim-env.txt").substr(4));
    EXPECT_TRUE(process_exists(pid));
    control("exit 0");
    ASSERT_TRUE(game->wait_for_exit(10));
    EXPECT_FALSE(process_exists(pid));
}

TEST_F(WindowsChannel, AMissingGameIsReportedWithTheSystemsErrorText) {
    std::filesystem::remove(folder / "qgame.dll");
    try {
        // The exception leaves `game` empty, so TearDown has no child to end.
        start();
        FAIL() << "the game started";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find("./qgame.dll"), std::string::npos) << e.what();
    }
}

TEST_F(WindowsChannel, WritingToAGameThatHasEndedFailsWithoutEndingTheLauncher) {
    control("exit 0");
    start();
    ASSERT_TRUE(game->wait_for_exit(10));
    // Sending only queues the text; the writer reports the failed write as a diagnostic line.
    launcher_state& state = the_state();
    const auto diagnostics = folder / "diagnostics.txt";
    std::FILE* capture = std::fopen(diagnostics.string().c_str(), "w");
    ASSERT_NE(capture, nullptr);
    std::FILE* previous = nullptr;
    {
        // The stream is shared with the thread that reports the failure, so it is swapped under
        // its mutex.
        std::lock_guard hold(state.diagnostics_mutex);
        previous = std::exchange(state.diagnostics, capture);
    }
    // The system closes the game's end of the pipe a moment after the process has ended.
    EXPECT_TRUE(wait_until([&] {
        // Sent anew in each round, since an earlier text may have gone into a pipe that was still
        // open.
        send_command(game, "echo too late");
        return read_file(diagnostics).find("[DEBUG] Failed to send command: ") != std::string::npos;
    }));
    {
        // The old stream is put back before the capture is closed, or a late diagnostic would be
        // written to a closed file.
        std::lock_guard hold(state.diagnostics_mutex);
        state.diagnostics = previous;
    }
    std::fclose(capture);
}

}  // namespace
}  // namespace q3al
