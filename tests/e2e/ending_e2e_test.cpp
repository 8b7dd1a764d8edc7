// The ways a session ends, with the real launcher and stand-ins for games that make ending hard: one
// that stops reading its console, one that ignores SIGTERM, one run by a wrapper script, one that
// leaves something behind holding its terminal open.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "harness/launcher_session.h"
#include "harness/wait.h"

namespace q3al {
namespace {

using test::game_folder;
using test::launcher_session;
using test::process_gone;
using test::wait_until;

// The launcher's thread count now, from the system.
int threads_of(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    }
    return 0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The game stops reading its console while the console asks for one reply after another (a typed
// "\showvars" each, and the line that anyone's chat can carry): the launcher goes on reading, with
// a few threads and a bounded queue, and still ends cleanly.
TEST(Ending, AGameThatNeverReadsIsNeitherStalledNorStallsTheLauncher) {
    game_folder folder;
    launcher_session launcher(folder, {"--debug", "+set", "fs_game", "arena"});
    ASSERT_TRUE(folder.game_started());
    const pid_t game = folder.game_pid();
    folder.control(
        "deaf\n"
        "repeat 1500 0.001 print ]\\\\showvars\n"
        "repeat 500 0.001 print Griefer^7: ^2Loading vm file vm/ui.qvm...\n"
        "print done");
    int peak_threads = 0;
    const bool done = wait_until([&] {
        peak_threads = std::max(peak_threads, threads_of(launcher.pid()));
        return launcher.count_output("[GAME] done") > 0;
    }, 60.0);
    ASSERT_TRUE(done) << launcher.output().substr(0, 2000);
    // A fixed set, whatever the console asks: main, signals, output, the console's reader, writer
    // and typed-line forwarder, the event loop, the timer, the music output's worker and its file
    // loads, the two file-read workers, the two watchers, the audio library's own and the desktop
    // bus's; while the engine starts, the audio check as well (and one of ThreadSanitizer's where
    // it runs). A thread per reply would be hundreds.
    EXPECT_LE(peak_threads, 18);
    // The replies that found no room were refused, not kept.
    EXPECT_GT(launcher.count_output("[DEBUG] Failed to send command: the game is not reading its console input"), 0);

    const auto start = std::chrono::steady_clock::now();
    launcher.interrupt();
    EXPECT_EQ(launcher.wait_exit(), 0);
    EXPECT_LT(seconds_since(start), 8.0);
    EXPECT_TRUE(wait_until([&] { return process_gone(game); }));
    EXPECT_FALSE(std::filesystem::exists(folder.lock_path()));
}

// Ctrl+C (SIGINT to the terminal's foreground group), SIGTERM (logout, a session manager, a
// packaging script), SIGHUP (the terminal window closed) and SIGQUIT (Ctrl+\\) end the session
// alike: the game is ended as a player ends it, by its "quit" (here a game that would hang for good
// in its SIGTERM handler), so it saves what it saves at a clean end.
class EndSignal : public testing::TestWithParam<int> {};

TEST_P(EndSignal, EndsTheGameThroughItsQuit) {
    game_folder folder;
    folder.control("hang-term\n");
    launcher_session launcher(folder, {"+set", "fs_game", "arena"});
    ASSERT_TRUE(folder.game_started());
    const pid_t game = folder.game_pid();
    ::kill(GetParam() == SIGINT ? -launcher.pid() : launcher.pid(), GetParam());
    EXPECT_EQ(launcher.wait_exit(), 0);
    EXPECT_TRUE(launcher.wait_for_output("Exiting...\r\n", 1.0)) << launcher.output();
    EXPECT_TRUE(wait_until([&] { return process_gone(game); }));
    EXPECT_EQ(test::read_file(folder.dir() / "sim-ended.txt"), "quit\n");
    EXPECT_FALSE(std::filesystem::exists(folder.lock_path()));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// A signal set aside by whoever started the launcher stays aside: under nohup SIGHUP, in a
// background job of a shell without job control SIGINT and SIGQUIT leave the launcher and the game
// running, still following each other. SIGTERM still ends them.
struct set_aside_case {
    std::string name;
    std::vector<std::string> program;  // in front of the launcher's arguments
    int signal;
    friend void PrintTo(const set_aside_case& c, std::ostream* out) { *out << c.name; }
};

class SetAsideSignal : public testing::TestWithParam<set_aside_case> {};

TEST_P(SetAsideSignal, LeavesTheLauncherAndTheGameRunning) {
    game_folder folder;
    folder.control("ui\n");
    launcher_session::options options;
    options.output_on_terminal = false;
    options.program = GetParam().program;
    launcher_session started(folder, {"+set", "fs_game", "arena"}, options);
    ASSERT_TRUE(folder.game_started());
    pid_t launcher = -1;
    ASSERT_TRUE(wait_until([&] {
        const std::string pid = test::read_file(folder.lock_path());
        if (!pid.empty()) launcher = std::stoi(pid);
        return launcher > 0;
    }));
    const pid_t game = folder.game_pid();
    ::kill(launcher, GetParam().signal);
    // Still following the game: a map that loads is asked about.
    folder.control("map ra3map1 Cold War\n");
    EXPECT_TRUE(folder.wait_for_command("arena0"));
    EXPECT_FALSE(process_gone(launcher));
    EXPECT_FALSE(process_gone(game));

    ::kill(launcher, SIGTERM);
    EXPECT_EQ(started.wait_exit(), 0);
    EXPECT_TRUE(wait_until([&] { return process_gone(game); }));
    EXPECT_FALSE(std::filesystem::exists(folder.lock_path()));
}

INSTANTIATE_TEST_SUITE_P(
    Starts, SetAsideSignal,
    testing::Values(set_aside_case{"nohup_SIGHUP", {"/usr/bin/nohup", Q3AL_LAUNCHER_PATH}, SIGHUP},
                    set_aside_case{"background_job_SIGINT",
                                   {"/bin/sh", "-c", "\"$0\" \"$@\" & wait", Q3AL_LAUNCHER_PATH},
                                   SIGINT},
                    set_aside_case{"background_job_SIGQUIT",
                                   {"/bin/sh", "-c", "\"$0\" \"$@\" & wait", Q3AL_LAUNCHER_PATH},
                                   SIGQUIT}),
    [](const testing::TestParamInfo<set_aside_case>& info) { return info.param.name; });

// A Ctrl+C typed at the terminal goes to the launcher's whole process group; the game, in a group
// of its own, is then asked to end once, by the launcher. A wrapper script that runs the engine
// without exec takes the engine with it, and an engine that ignores the request is killed after
// the five seconds' wait.
TEST(Ending, TheGameAndEverythingInItsProcessGroupEnd) {
    struct wrapper_case {
        std::string name;
        bool ignores_sigterm;
    };
    for (const wrapper_case& c : {wrapper_case{"ending on request", false}, wrapper_case{"ignoring it", true}}) {
        SCOPED_TRACE(c.name);
        game_folder folder;
        std::filesystem::rename(folder.dir() / "qgame.so", folder.dir() / "engine");
        const auto wrapper = folder.dir().write("qgame.so", "#!/bin/sh\n\"$(dirname \"$0\")/engine\" \"$@\"\necho after\n");
        std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
        if (c.ignores_sigterm) folder.control("ignore-term");
        launcher_session launcher(folder, {"+set", "fs_game", "baseq3"});
        ASSERT_TRUE(folder.game_started());
        const pid_t engine = folder.game_pid();
        EXPECT_NE(folder.game_env()["pgid"], std::to_string(launcher.pid()));
        ::kill(-launcher.pid(), SIGINT);  // the terminal's Ctrl+C
        EXPECT_EQ(launcher.wait_exit(), 0);
        EXPECT_TRUE(wait_until([&] { return process_gone(engine); }, 2.0));
        EXPECT_FALSE(std::filesystem::exists(folder.lock_path()));
    }
}

// Something the game started keeps its terminal open after the game has ended: the launcher does
// not wait for that for ever, and its lock is released.
TEST(Ending, ALeftoverHoldingTheTerminalDoesNotKeepTheLauncher) {
    game_folder folder;
    launcher_session launcher(folder, {"+set", "fs_game", "baseq3"});
    ASSERT_TRUE(folder.game_started());
    folder.control("hold-terminal");
    pid_t holder = -1;
    ASSERT_TRUE(wait_until([&] {
        const std::string pid = test::read_file(folder.dir() / "sim-holder.txt");
        if (!pid.empty()) holder = std::stoi(pid);
        return holder > 0;
    }));
    // Ended whatever the test's outcome: it is in a session of its own, out of everyone's reach.
    const std::unique_ptr<pid_t, void (*)(pid_t*)> end_holder(&holder, [](pid_t* pid) { ::kill(*pid, SIGKILL); });
    folder.control("exit 0");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(launcher.wait_exit(), 0);
    EXPECT_LT(seconds_since(start), 10.0);
    EXPECT_FALSE(std::filesystem::exists(folder.lock_path()));
}

// The game ends by itself and leaves a helper in its process group holding its terminal (as
// "sleep 1000 &" in a start script does). The game's end is the launcher's: it types no "quit"
// to nobody, the helper gets the hangup of the game's closed terminal, and a helper that ignores
// the hangup (under nohup) is left running rather than waited for.
TEST(Ending, AGameThatLeavesAHelperBehindEndsTheLauncher) {
    for (const bool nohup : {false, true}) {
        SCOPED_TRACE(nohup ? "a helper under nohup" : "a helper");
        game_folder folder;
        launcher_session launcher(folder, {"+set", "fs_game", "baseq3"});
        ASSERT_TRUE(folder.game_started());
        folder.control(nohup ? "leave-helper nohup" : "leave-helper");
        pid_t helper = -1;
        // Once the helper is ready, its way of ending is set.
        ASSERT_TRUE(wait_until([&] {
            const std::string said = test::read_file(folder.dir() / "sim-helper.txt");
            if (said.find("ready") == std::string::npos) return false;
            helper = std::stoi(said);
            return helper > 0;
        }));
        const std::unique_ptr<pid_t, void (*)(pid_t*)> end_helper(
            &helper, [](pid_t* pid) { ::kill(*pid, SIGKILL); });
        folder.control("exit 0");
        EXPECT_EQ(launcher.wait_exit(), 0);
        EXPECT_EQ(folder.count_received("quit"), 0);
        EXPECT_FALSE(std::filesystem::exists(folder.lock_path()));
        if (nohup) {
            EXPECT_FALSE(process_gone(helper));
        } else {
            EXPECT_TRUE(wait_until([&] {
                return test::read_file(folder.dir() / "sim-helper.txt").find("ended by 01") !=
                       std::string::npos;
            })) << test::read_file(folder.dir() / "sim-helper.txt");
        }
    }
}

}  // namespace
}  // namespace q3al
