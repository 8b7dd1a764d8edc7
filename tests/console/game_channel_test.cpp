// The channel for real: the engine simulator is copied into a game folder as the game (qgame.so on
// a pseudo-terminal; qgame.dll under wine, followed through its console log as ioquake3 is there)
// and started by the channel.
#include "console/game_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "harness/captured_output.h"
#include "harness/temp_dir.h"
#include "harness/wait.h"
#include "shell/followed_log.h"

namespace q3al {
namespace {

using test::read_file;
using test::temp_dir;
using test::wait_until;

#if defined(_WIN32)
constexpr const char* GAME = "./qgame.dll";
// The console log, and the keys file the launcher writes; texts are not typed: the engine reads
// none, and the step sends a game followed through its log none.
const std::vector<std::string> LOG_ARGS = {"+set", "logfile", "2", "+exec",
                                           "q3a-launcher-keys.cfg"};
constexpr bool TEXTS_TYPED = false;
// Followed through its log, as the launcher does there.
const follow_elsewhere ELSEWHERE = follow_log;
#else
constexpr const char* GAME = "./qgame.so";
const std::vector<std::string> LOG_ARGS = {};
constexpr bool TEXTS_TYPED = true;
const follow_elsewhere ELSEWHERE = {};
#endif
constexpr const char* LINE_END = "\n";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A game folder with the simulator as the game, made the working folder while the test runs; the
// diagnostic lines are captured.
class GameChannel : public testing::Test {
  protected:
    GameChannel() {
        std::filesystem::copy_file(Q3AL_ENGINE_SIM_PATH,
                                   folder / std::filesystem::path(GAME).filename().string());
        std::filesystem::create_directories(folder / "baseq3");
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
    }
    ~GameChannel() override {
        if (game) {
            if (!game->wait_for_exit(0)) game->kill();
            game->wait_for_exit(5);
            game->stop_commands();
            game->finish_reading(10);
        }
        std::filesystem::current_path(previous_);
    }

    void control(const std::string& line) {
        std::ofstream out(folder / "sim-control.txt", std::ios::app | std::ios::binary);
        out << line << '\n';
    }

    // Starts the game; `on_line` sees each line after it has been recorded, once `game` is set.
    void start(const std::vector<std::string>& args = {},
               std::function<void(const std::string&)> on_line = {}) {
        std::lock_guard hold(mutex_);
        game = game_channel::start(
            {GAME, args, {}, false, ELSEWHERE}, process_output(),
            [this, on_line](std::vector<std::string>& lines) {
                // Every line of the read is seen; what a line threw goes to the channel after them.
                std::exception_ptr failure;
                for (const std::string& line : lines) {
                    {
                        std::lock_guard hold(mutex_);
                        lines_.push_back(line);
                    }
                    try {
                        if (on_line) on_line(line);
                    } catch (...) {
                        if (!failure) failure = std::current_exception();
                    }
                }
                if (failure) std::rethrow_exception(failure);
            },
            [](const engine_event&) {});
    }

    std::vector<std::string> lines() {
        std::lock_guard hold(mutex_);
        return lines_;
    }
    bool saw_line(const std::string& line) {
        return wait_until([&] {
            const auto seen = lines();
            return std::find(seen.begin(), seen.end(), line) != seen.end();
        });
    }
    std::vector<std::string> received() { return lines_of(read_file(folder / "sim-received.txt")); }
    // Whether an "echo" text has reached the game's console.
    bool text_reached(const std::string& text) {
        return wait_until(
            [&] { return read_file(folder / "sim-received.txt").find(text) != std::string::npos; });
    }

    std::string output() { return captured.text(); }
    void clear_output() { captured.clear(); }
    bool wait_for_output(const std::string& text) { return captured.wait_for(text); }

    test::captured_output captured;
    temp_dir folder;
    std::shared_ptr<game_channel> game;

  private:
    std::filesystem::path previous_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST_F(GameChannel, TheArgumentsArriveAsTheyWereGiven) {
    const std::vector<std::string> args = {"+set",      "fs_game",   "arena",      "",
                                           "two words", "tab\there", "say \"hi\"", "back\\slash",
                                           "ends\\",    "\\\\\"",    "a\\\\b c"};
    start(args);
    std::vector<std::string> expected = {GAME, "+set", "ttycon", "1"};
    expected.insert(expected.end(), LOG_ARGS.begin(), LOG_ARGS.end());
    expected.insert(expected.end(), args.begin(), args.end());
    ASSERT_TRUE(wait_until(
        [&] { return lines_of(read_file(folder / "sim-args.txt")).size() == expected.size(); }));
    EXPECT_EQ(lines_of(read_file(folder / "sim-args.txt")), expected);
}

TEST_F(GameChannel, LinesAreDeliveredTrimmedAndPlain) {
    control("print first line  ");
    control("print \x1b[1;31mcoloured\x1b[0m");
    start();
    EXPECT_TRUE(saw_line("first line"));
    EXPECT_TRUE(saw_line("coloured"));
}

TEST_F(GameChannel, CommandsFromManyThreadsArriveWhole) {
    if (!TEXTS_TYPED) GTEST_SKIP() << "The engine reads no texts here: the launcher sends it none";
    start();
    constexpr int THREADS = 4, EACH = 25;
    const std::string tail = " with a long enough text to need more than one piece";
    std::vector<std::thread> senders;
    for (int t = 0; t < THREADS; ++t) {
        senders.emplace_back([this, t, &tail] {
            for (int i = 0; i < EACH; ++i) {
                game->send("echo thread " + std::to_string(t) + " command " + std::to_string(i) +
                           tail);
            }
        });
    }
    for (std::thread& sender : senders) sender.join();
    ASSERT_TRUE(wait_until([&] { return received().size() == THREADS * EACH; }));
    const std::string all = read_file(folder / "sim-received.txt");
    std::size_t start = 0;
    for (std::size_t at = all.find("echo thread "); at != std::string::npos;
         at = all.find("echo thread ", start)) {
        ASSERT_EQ(at, start) << all;
        const std::size_t end = all.find(tail + LINE_END, at);
        ASSERT_NE(end, std::string::npos) << all.substr(at);
        start = end + tail.size() + std::string(LINE_END).size();
    }
    EXPECT_EQ(start, all.size());
}

// The sink runs with no lock of the channel held, so it may send; a line it fails on is reported
// and the next one still comes. Once the session ends no further line is handed on.
TEST_F(GameChannel, TheSinkMaySendAndMayFailAndHearsNothingAfterTheEnd) {
    control("print first");
    control("print second");
    start({}, [this](const std::string& line) {
        if (line == "first") {
            game->send("echo answered");
            throw std::runtime_error("the first line is bad");
        }
    });
    EXPECT_TRUE(saw_line("second"));
    EXPECT_TRUE(wait_for_output("[DEBUG] the first line is bad\n"));
    if (TEXTS_TYPED) {
        EXPECT_TRUE(text_reached("echo answered"));
    }

    game->stop_commands();
    control("print after the end");
    control("exit 0");
    ASSERT_TRUE(game->wait_for_exit(10));
    EXPECT_TRUE(game->finish_reading(10));
    const auto seen = lines();
    EXPECT_EQ(std::find(seen.begin(), seen.end(), "after the end"), seen.end());
}

TEST_F(GameChannel, TheGameEndsByItselfOrWhenTerminated) {
    control("exit 3");
    start();
    EXPECT_TRUE(game->wait_for_exit(10));
    game->stop_commands();
    EXPECT_TRUE(game->finish_reading(10));

    std::filesystem::remove(folder / "sim-control.txt");
    start();
    EXPECT_FALSE(game->wait_for_exit(0));
    EXPECT_TRUE(game->terminate());
    EXPECT_TRUE(game->wait_for_exit(5));
}

// The end as a player ends it, before any request to end: on POSIX "quit" typed into the console
// ahead of the texts still waiting (which are dropped), so that a game that would hang in its
// SIGTERM handler ends all the same; on Windows the close button of its window.
TEST_F(GameChannel, TheGameIsEndedAsAPlayerEndsIt) {
#if defined(_WIN32)
    control("window");
    const std::string how = "close\n";
#else
    control("hang-term");
    control("pace 20");  // a game at 50 frames a second, which reads a byte a frame
    const std::string how = "quit\n";
#endif
    start();
#if defined(_WIN32)
    ASSERT_TRUE(wait_until([&] { return !read_file(folder / "sim-window.txt").empty(); }));
    if (read_file(folder / "sim-window.txt") == "none") {
        GTEST_SKIP() << "no display for the game's window (the wine end-to-end test runs this case "
                        "with one)";
    }
#endif
    for (int i = 0; i < 5; ++i) game->send("echo waiting");
    EXPECT_TRUE(game->end_game({10.0, 10.0, 1.0}));
    EXPECT_EQ(read_file(folder / "sim-ended.txt"), how);
    if (TEXTS_TYPED) {
        const std::string received = read_file(folder / "sim-received.txt");
        std::size_t echoes = 0;
        for (auto at = received.find("echo waiting"); at != std::string::npos;
             at = received.find("echo waiting", at + 1)) {
            ++echoes;
        }
        EXPECT_LT(echoes, 5u);
        EXPECT_TRUE(wait_for_output("[DEBUG] Failed to send command: the game has ended\n"));
    }
}

TEST_F(GameChannel, AMissingGameIsReportedWithTheSystemsErrorText) {
    std::filesystem::remove(folder / std::filesystem::path(GAME).filename().string());
    try {
        start();
        FAIL() << "the game started";
    } catch (const game_start_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  std::system_category().message(2));  // ENOENT, ERROR_FILE_NOT_FOUND
    }
}

// Sending only queues a text; what cannot reach the game is reported by the channel, and the
// launcher goes on. A game that has ended takes nothing: followed through its log, a text fails at
// once, on a pseudo-terminal once the terminal's buffer is full, and then the queue refuses texts.
TEST_F(GameChannel, TextsThatCannotReachTheGameAreReported) {
    control("exit 0");
    start();
    ASSERT_TRUE(game->wait_for_exit(10));
    const std::string text = "echo " + std::string(1000, 'x');
    EXPECT_TRUE(wait_until([&] {
        for (int i = 0; i < 50; ++i) game->send(text);
        return output().find("[DEBUG] Failed to send command: ") != std::string::npos;
    }));
    clear_output();
    game->stop_commands();
    game->send("echo after the end");
    EXPECT_TRUE(wait_for_output("[DEBUG] Failed to send command: the game has ended\n"));
}

}  // namespace
}  // namespace q3al
