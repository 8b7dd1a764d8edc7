// The real launcher with the engine simulator as ./qgame.so, through the real pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/questions.h"
#include "harness/launcher_session.h"
#include "harness/tones.h"
#include "harness/wait.h"

namespace q3al {
namespace {

using test::game_folder;
using test::launcher_session;
using test::process_gone;
using test::wait_until;

// What the launcher answers to a "\showvars" typed at the game's console, outside the arena mod.
const std::string SHOWVARS_ANSWER = "echo is_ra3 = False;echo is_in_map = False;echo is_ra3_map = False";

// A process as the system sees it: its state ('T' when stopped), its process group and the
// foreground process group of its terminal.
struct process_status {
    char state = '?';
    pid_t group = -1;
    pid_t foreground_group = -2;
};

// A file of /proc, or nothing when its process or thread ended while it was read (the read then
// fails with "No such process").
std::string proc_file(pid_t pid, const char* name) {
    try {
        return test::read_file("/proc/" + std::to_string(pid) + "/" + name);
    } catch (const std::exception&) {
        return {};
    }
}

process_status process_stat(pid_t pid) {
    const std::string stat = proc_file(pid, "stat");
    const auto end_of_name = stat.rfind(')');
    process_status status;
    if (end_of_name == std::string::npos) return status;
    std::istringstream fields(stat.substr(end_of_name + 2));
    pid_t parent = 0, session = 0;
    int terminal = 0;
    fields >> status.state >> parent >> status.group >> session >> terminal >>
        status.foreground_group;
    return status;
}

// Whether every thread of the process has stopped: only then is the whole process stopped, and
// its parent can see that.
bool all_threads_stopped(pid_t pid) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        any = true;
        if (process_stat(static_cast<pid_t>(std::stoi(task.path().filename().string()))).state != 'T') return false;
    }
    return any;
}

// Whether a SIGCONT waits for the process to take it (its watcher thread takes it with sigwait).
bool continuation_pending(pid_t pid) {
    const std::string status = proc_file(pid, "status");
    const auto at = status.find("ShdPnd:");
    if (at == std::string::npos) return false;
    const unsigned long long pending = std::stoull(status.substr(at + 7), nullptr, 16);
    return (pending >> (SIGCONT - 1) & 1) != 0;
}

TEST(Channel, TheGameGetsTheTtyConsoleThenTheUserArgumentsUnchanged) {
    game_folder folder;
    launcher_session launcher(folder, {"+set", "fs_game", "arena", "+map", "two words", ""});
    ASSERT_TRUE(folder.game_started());
    ASSERT_TRUE(wait_until([&] { return folder.game_args().size() == 10; }));
    EXPECT_EQ(folder.game_args(), (std::vector<std::string>{"./qgame.so", "+set", "ttycon", "1", "+set", "fs_game",
                                                             "arena", "+map", "two words", ""}));
    auto env = folder.game_env();
    EXPECT_EQ(env["TERM"], "xterm");
    EXPECT_EQ(env["isatty"], "111");  // its three streams are the terminal
    EXPECT_EQ(env["fd3_open"], "0");   // and nothing else is open
    EXPECT_EQ(env["pgid"], env["pid"]);  // a process group of its own
    EXPECT_EQ(env["ignored"], "");       // and the signals' default behaviour
    EXPECT_TRUE(std::filesystem::exists(folder.lock_path()));

    folder.control("exit 3");
    EXPECT_EQ(launcher.wait_exit(), 0);  // whatever the game's own status
    EXPECT_FALSE(std::filesystem::exists(folder.lock_path()));
}

// The launcher's own switches stay with it: the engine would join a word without "+" to the
// command before it ("+set fs_game arena --debug" names the mod "arena --debug").
TEST(Channel, TheLaunchersOwnSwitchesAreNotPassedToTheGame) {
    struct switch_case {
        std::vector<std::string> args;
        std::vector<std::string> game_gets;  // after "+set ttycon 1"
    };
    const std::vector<switch_case> cases = {
        {{"+set", "fs_game", "arena", "--debug"}, {"+set", "fs_game", "arena"}},
        {{"--rawdebug", "+set", "fs_game", "arena", "--debug", "+connect", "host"},
         {"+set", "fs_game", "arena", "+connect", "host"}},
        // Only the exact switches are the launcher's.
        {{"+set", "fs_game", "arena", "--DEBUG", "--debug=1", "-debug", "+set", "x", "--rawdebug "},
         {"+set", "fs_game", "arena", "--DEBUG", "--debug=1", "-debug", "+set", "x", "--rawdebug "}},
    };
    for (const switch_case& c : cases) {
        game_folder folder;
        launcher_session launcher(folder, c.args);
        std::vector<std::string> expected{"./qgame.so", "+set", "ttycon", "1"};
        expected.insert(expected.end(), c.game_gets.begin(), c.game_gets.end());
        ASSERT_TRUE(wait_until([&] { return folder.game_args().size() == expected.size(); }));
        EXPECT_EQ(folder.game_args(), expected);
        folder.control("exit 0");
        EXPECT_EQ(launcher.wait_exit(), 0);
    }
}

TEST(Channel, ConsoleLinesAreDeliveredAndEchoedAsTheyWereMeant) {
    game_folder folder;
    launcher_session launcher(folder, {"--debug", "--rawdebug", "+set", "fs_game", "baseq3"});
    ASSERT_TRUE(folder.game_started());
    folder.control(
        "raw \\n\n"  // the prompt drawn at start, alone on its line
        "raw ]\\b \\b]\\\\nexttrack\\n\n"
        "raw ] x\\n]]y\\n\n"
        "raw crlf\\r\\n\n"
        "raw-read caf\\xc3\n"  // a character cut between two reads
        "raw \\xa9\\n\n"
        "raw \\e[1;31mword\\e[0m\\n\n"
        "raw-read \\e[1;3\n"  // and an escape sequence
        "raw 1mred\\n\n"
        "raw a\\xffb\\x00c\\n\n"
        "raw x\\ry\\n\n"
        "raw It's\\n\n"
        "raw done\\n\n"
        "raw tail without an end");
    ASSERT_TRUE(launcher.wait_for_output("[GAME] done"));
    // The raw echo shows the bytes as they came, before the escapes, the backspaces and the prompt
    // are taken out; the pseudo-terminal ends each line with CR LF.
    const std::vector<std::string> expected = {
        "[GAME] ]\\nexttrack", "[GAME RAW] ']\\x08 \\x08]\\\\nexttrack'",
        "[GAME] ",             "[GAME RAW] ']'",
        "[GAME]  x",           "[GAME RAW] '] x'",
        "[GAME] ]y",           "[GAME RAW] ']]y'",
        "[GAME] crlf",         "[GAME RAW] 'crlf\\r'",
        "[GAME] caf\xc3\xa9",  "[GAME RAW] 'caf\xc3\xa9'",
        "[GAME] word",         "[GAME RAW] '\\x1b[1;31mword\\x1b[0m'",
        "[GAME] red",          "[GAME RAW] '\\x1b[1;31mred'",
        "[GAME] ab\\x00c",     "[GAME RAW] 'a\\xffb\\x00c'",  // no raw control byte reaches the terminal
        "[GAME RAW] \"It's\"", "[GAME] done",
    };
    std::string all = launcher.output();
    for (const std::string& line : expected) EXPECT_NE(all.find(line + "\r\n"), std::string::npos) << line;
    EXPECT_NE(all.find("[GAME RAW] 'x\\ry'"), std::string::npos);
    // The game saw the launcher read each cut part before it wrote the rest.
    EXPECT_FALSE(std::filesystem::exists(folder.dir() / "sim-errors.txt"))
        << test::read_file(folder.dir() / "sim-errors.txt");
    folder.control("exit 0");
    ASSERT_EQ(launcher.wait_exit(), 0);
    EXPECT_EQ(launcher.output().find("tail without"), std::string::npos);
}

// The launcher's terminal is the game's console: a player starts in the menus and types a map. A
// Ctrl+D typed before is no end of the session.
// The launcher's peak memory so far (VmHWM), in KiB.
long peak_memory_kib(pid_t pid) {
    std::istringstream status(test::read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define Q3AL_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define Q3AL_SANITIZED 1
#endif

// 300 MB of console output with no line end, or of progress lines ended by CR alone, pass through
// the reader with the launcher's memory under 64 MB; the line is handed on cut at 64 KiB and
// marked, and the launcher follows the game afterwards. A sanitizer's runtime keeps memory of its
// own, so there only what the flood adds counts, and a third of the flood is enough.
TEST(Channel, AnEndlessLineKeepsTheLauncherSmall) {
#if defined(Q3AL_SANITIZED)
    const int mebibytes = 100;
    const bool counts_growth_only = true;
#else
    const int mebibytes = 300;
    const bool counts_growth_only = false;
#endif
    for (const std::string text : {"A", "download 42%\\r"}) {
        SCOPED_TRACE(text);
        game_folder folder;
        launcher_session launcher(folder, {"--debug", "+set", "fs_game", "baseq3"});
        ASSERT_TRUE(folder.game_started());
        folder.control("print before the flood");
        ASSERT_TRUE(launcher.wait_for_output("[GAME] before the flood\r\n")) << launcher.output();
        const long before = peak_memory_kib(launcher.pid());
        folder.control("bulk " + std::to_string(mebibytes) + " " + text +
                       "\nraw \\n\nprint after the flood");
        ASSERT_TRUE(launcher.wait_for_output("[GAME] after the flood\r\n", 120.0));
        const long peak = peak_memory_kib(launcher.pid());
        EXPECT_LT(peak - (counts_growth_only ? before : 0), 64 * 1024)
            << "before the flood: " << before;
        EXPECT_EQ(launcher.count_output(" [cut]\r\n"), 1);
        folder.control("exit 0");
        EXPECT_EQ(launcher.wait_exit(), 0);
    }
}

TEST(Channel, WhatThePlayerTypesAtTheTerminalReachesTheGame) {
    game_folder folder;
    folder.control("mode ioq3");
    launcher_session launcher(folder, {"+set", "fs_game", "baseq3"});
    ASSERT_TRUE(folder.game_started());
    launcher.type("\x04");
    launcher.type("\\map q3dm17\n");
    EXPECT_TRUE(folder.wait_for_received("\\map q3dm17"));
    folder.control("exit 0");
    EXPECT_EQ(launcher.wait_exit(), 0);
}

// "\showvars" typed at the launcher's terminal is the launcher's: whether the console echoes the
// typed line ("tty]\showvars", as ioquake3's does) or not, the launcher answers with its state in
// the game's console, and the game, which knows no such command, never gets it.
TEST(Channel, ShowvarsTypedAtTheTerminalIsAnsweredByTheLauncher) {
    game_folder folder;
    folder.control("mode ioq3\nui");
    launcher_session launcher(folder, {"--debug", "+set", "fs_game", "baseq3"});
    ASSERT_TRUE(folder.wait_for_received("\\fs_game"));
    launcher.type("\\showvars\n");
    ASSERT_TRUE(folder.wait_for_received("\\" + SHOWVARS_ANSWER));
    EXPECT_TRUE(launcher.wait_for_output("[GAME] is_ra3_map = False"));
    // What else is typed still goes to the game, in its place.
    launcher.type("/showvars\n\\echo typed\n");
    EXPECT_TRUE(folder.wait_for_received("\\echo typed"));
    EXPECT_TRUE(wait_until([&] { return folder.count_received("\\" + SHOWVARS_ANSWER) == 2; }));
    for (const std::string& line : folder.received()) EXPECT_EQ(line.find("showvars"), std::string::npos) << line;
    EXPECT_EQ(launcher.output().find("Unknown command"), std::string::npos);
    folder.control("exit 0");
    EXPECT_EQ(launcher.wait_exit(), 0);
}

// A terminal left on standard input is not the launcher's when its output goes elsewhere.
TEST(Channel, WithTheOutputElsewhereNothingTypedAtTheTerminalReachesTheGame) {
    game_folder folder;
    launcher_session::options options;
    options.output_on_terminal = false;
    options.input_on_terminal = true;
    launcher_session launcher(folder, {"+set", "fs_game", "baseq3"}, options);
    ASSERT_TRUE(folder.game_started());
    launcher.type("\\map q3dm17\n");
    // A round trip through the launcher after the typing.
    folder.control("print ]\\\\showvars");
    ASSERT_TRUE(folder.wait_for_received(SHOWVARS_ANSWER));
    EXPECT_FALSE(folder.has_received("\\map q3dm17"));
    folder.control("exit 0");
    EXPECT_EQ(launcher.wait_exit(), 0);
}

// A launcher started with "&" from an interactive shell shares the terminal with that shell: the
// terminal never stops it, it follows the game all the same and leaves what is typed to the shell,
// and after "fg" what is typed goes to the game again.
TEST(Channel, ALauncherInTheBackgroundOfItsShellLeavesTheTerminalToTheShell) {
    game_folder folder;
    launcher_session::options interactive;
    interactive.program = {"/bin/bash", "--norc", "--noprofile", "-i"};
    interactive.env = {{"PS1", "$ "}};
    launcher_session shell(folder, {}, interactive);
    shell.type(std::string(Q3AL_LAUNCHER_PATH) +
               " +set fs_game baseq3 & echo \"launcher=$!.\" > launcher.txt\n");
    pid_t launcher = -1;
    ASSERT_TRUE(wait_until([&] {
        const std::string text = test::read_file(folder.dir() / "launcher.txt");
        if (text.ends_with(".\n")) launcher = std::stoi(text.substr(text.find('=') + 1));
        return launcher > 0;
    }));
    ASSERT_TRUE(folder.game_started());
    pid_t game = folder.game_pid();
    // Ended whatever the test's outcome; the shell does not end its jobs.
    const auto end = [](pid_t* pid) { ::kill(*pid, SIGKILL); };
    const std::unique_ptr<pid_t, decltype(end)> end_launcher(&launcher, end);
    const std::unique_ptr<pid_t, decltype(end)> end_game(&game, end);

    folder.control("print ]\\\\showvars");
    ASSERT_TRUE(folder.wait_for_received(SHOWVARS_ANSWER));
    EXPECT_NE(process_stat(launcher).state, 'T');
    EXPECT_NE(process_stat(launcher).foreground_group, process_stat(launcher).group);

    shell.type("echo typed-$((6 * 7))\n");
    ASSERT_TRUE(shell.wait_for_output("typed-42"));
    folder.control("print ]\\\\showvars");
    ASSERT_TRUE(wait_until([&] { return folder.count_received(SHOWVARS_ANSWER) == 2; }));
    EXPECT_FALSE(folder.has_received("echo typed-$((6 * 7))"));
    EXPECT_NE(process_stat(launcher).state, 'T');

    shell.type("fg\n");
    ASSERT_TRUE(wait_until([&] {
        const auto stat = process_stat(launcher);
        return stat.foreground_group == stat.group;
    }));
    shell.type("\\map q3dm17\n");
    EXPECT_TRUE(folder.wait_for_received("\\map q3dm17"));
    folder.control("exit 0");
    EXPECT_TRUE(wait_until([&] { return process_gone(launcher); }));
}

TEST(Channel, CommandsFromManyThreadsArriveWhole) {
    game_folder folder;
    launcher_session launcher(folder, {"+set", "fs_game", "baseq3"});
    ASSERT_TRUE(folder.game_started());
    // Every typed "\showvars" is answered by a delayed task of its own, all at about the same time.
    std::string burst;
    for (int i = 0; i < 60; ++i) burst += "print ]\\\\showvars\n";
    folder.control(burst);
    ASSERT_TRUE(wait_until([&] { return folder.count_received(SHOWVARS_ANSWER) == 60; }))
        << test::read_file(folder.dir() / "sim-received.txt");
    std::string whole;
    for (int i = 0; i < 60; ++i) whole += SHOWVARS_ANSWER + "\n";
    EXPECT_EQ(test::read_file(folder.dir() / "sim-received.txt"), whole);
    folder.control("exit 0");
    EXPECT_EQ(launcher.wait_exit(), 0);
}

// A game that reads its console one byte a frame takes a while over each command: the commands
// still arrive whole and in order.
TEST(Channel, AGameThatReadsOneByteAFrameGetsEveryCommandWhole) {
    game_folder folder;
    folder.control("pace 30");
    launcher_session launcher(folder, {"+set", "fs_game", "baseq3"});
    ASSERT_TRUE(folder.game_started());
    folder.control("print ]\\\\showvars");
    const std::string first = "echo is_ra3 = False";
    // Seen while it happens: the game has read the start of a command and not yet its end.
    EXPECT_TRUE(wait_until([&] {
        const std::string part = test::read_file(folder.dir() / "sim-reading.txt");
        return part.size() >= 4 && part.size() < first.size() && first.rfind(part, 0) == 0;
    }));
    ASSERT_TRUE(wait_until([&] { return folder.has_received(SHOWVARS_ANSWER); }));
    EXPECT_EQ(test::read_file(folder.dir() / "sim-received.txt"), SHOWVARS_ANSWER + "\n");
    folder.control("exit 0");
    EXPECT_EQ(launcher.wait_exit(), 0);
}

TEST(Channel, AnInterruptEndsTheGameAndTheLauncherCleanly) {
    game_folder folder;
    launcher_session launcher(folder, {"+set", "fs_game", "baseq3"});
    ASSERT_TRUE(folder.game_started());
    const pid_t game = folder.game_pid();
    launcher.interrupt();
    EXPECT_EQ(launcher.wait_exit(), 0);
    EXPECT_TRUE(launcher.wait_for_output("Exiting...\r\n", 1.0));
    EXPECT_TRUE(wait_until([&] { return process_gone(game); }));
    EXPECT_FALSE(std::filesystem::exists(folder.lock_path()));
}

// A game that reads no "quit" (it stopped reading its console) and hangs in its SIGTERM handler is
// asked 3 s, then sent SIGTERM, and killed 2 s later.
TEST(Channel, AGameThatNeitherQuitsNorEndsOnRequestIsKilledAfterTheWaits) {
    game_folder folder;
    folder.control("hang-term\ndeaf\nprint deaf now\n");
    launcher_session launcher(folder, {"--debug", "+set", "fs_game", "baseq3"});
    ASSERT_TRUE(folder.game_started());
    ASSERT_TRUE(launcher.wait_for_output("[GAME] deaf now"));
    const pid_t game = folder.game_pid();
    const auto start = std::chrono::steady_clock::now();
    launcher.interrupt();
    EXPECT_EQ(launcher.wait_exit(20.0), 0);
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 4.5);
    EXPECT_TRUE(wait_until([&] { return process_gone(game); }, 2.0));
    EXPECT_FALSE(std::filesystem::exists(folder.dir() / "sim-ended.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder.lock_path()));
}

// A missing or non-executable game is caught before the start (see startup_e2e_test); an executable
// file that cannot run still fails at the start itself, and the player is told why.
TEST(Channel, AGameThatCannotStartEndsTheLauncherWithAnError) {
    struct start_case {
        std::string game;
        std::string said;
    };
    const std::vector<start_case> cases = {
        {"not a program\n", "Cannot start the game ./qgame.so: Exec format error"},
        {"#!/usr/bin/nonexistent-shell\nexec engine\n",
         "Cannot start the game ./qgame.so: its interpreter /usr/bin/nonexistent-shell (named on "
         "its #! line) is "
         "missing"},
    };
    for (const start_case& c : cases) {
        game_folder folder;
        folder.dir().write("qgame.so", c.game);
        std::filesystem::permissions(folder.dir() / "qgame.so", std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add);
        launcher_session launcher(folder, {"+set", "fs_game", "baseq3"});
        const auto status = launcher.wait_exit();
        ASSERT_TRUE(status);
        EXPECT_NE(*status, 0);
        EXPECT_TRUE(launcher.wait_for_output(c.said + "\r\n", 5.0)) << launcher.output();
        EXPECT_FALSE(std::filesystem::exists(folder.lock_path()));
    }
}

TEST(Channel, OneLauncherPerUser) {
    game_folder folder;
    launcher_session first(folder, {"+set", "fs_game", "baseq3"});
    ASSERT_TRUE(folder.game_started());
    launcher_session second(folder, {"+set", "fs_game", "baseq3"});
    EXPECT_EQ(second.wait_exit(), 1);
    EXPECT_TRUE(second.wait_for_output("Another instance is already running.\r\n", 1.0));
    EXPECT_TRUE(std::filesystem::exists(folder.lock_path()));  // left alone
    folder.control("exit 0");
    EXPECT_EQ(first.wait_exit(), 0);
}

TEST(Channel, AStaleLockIsTakenOverSilently) {
    game_folder folder;
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    folder.lock_dir().write(folder.lock_path().filename().string(), std::to_string(dead));
    launcher_session launcher(folder, {"+set", "fs_game", "baseq3"});
    ASSERT_TRUE(folder.game_started());
    folder.control("exit 0");
    EXPECT_EQ(launcher.wait_exit(), 0);
    EXPECT_EQ(launcher.output().find("instance"), std::string::npos);
}

TEST(Channel, WithoutATerminalTheLauncherIsSilentInASessionOfItsOwn) {
    game_folder folder;
    launcher_session::options options;
    options.output_on_terminal = false;
    launcher_session launcher(folder, {"--debug", "+set", "fs_game", "baseq3"}, options);
    ASSERT_TRUE(folder.game_started());
    folder.control("print hello\nexit 0");
    EXPECT_EQ(launcher.wait_exit(), 0);
    EXPECT_EQ(launcher.output(), "");
    EXPECT_EQ(folder.game_env()["sid"], std::to_string(launcher.pid()));
}

// The launcher started in the foreground of an interactive shell, with its game. Both are ended,
// continued first should a test leave them stopped, whatever the test's outcome: the shell does
// not end its jobs.
struct foreground_job {
    explicit foreground_job(game_folder& game_folder,
                            const std::string& args = "+set fs_game baseq3")
        : folder(game_folder), shell(folder, {}, interactive()) {
        shell.type(std::string(Q3AL_LAUNCHER_PATH) + " " + args + "\n");
    }
    ~foreground_job() {
        end(launcher);
        end(game);
    }
    foreground_job(const foreground_job&) = delete;
    foreground_job& operator=(const foreground_job&) = delete;

    // Waits for the game and for the launcher's process ID in its lock file; false when either
    // never came.
    bool started() {
        if (!folder.game_started()) return false;
        game = folder.game_pid();
        return wait_until([&] {
            const std::string text = test::read_file(folder.lock_path());
            if (!text.empty()) launcher = std::stoi(text);
            return launcher > 0;
        });
    }

    static launcher_session::options interactive() {
        launcher_session::options options;
        options.program = {"/bin/bash", "--norc", "--noprofile", "-i"};
        options.env = {{"PS1", "$ "}};
        return options;
    }
    static void end(pid_t pid) {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::kill(pid, SIGCONT);
    }

    game_folder& folder;
    launcher_session shell;
    pid_t launcher = -1;
    pid_t game = -1;
};

// Ctrl+Z in an interactive shell stops the launcher's whole job: the game, in a process group of
// its own, is stopped with the launcher, and "fg" continues both.
TEST(Channel, CtrlZStopsTheGameWithTheLauncherAndFgContinuesBoth) {
    game_folder folder;
    foreground_job job(folder);
    ASSERT_TRUE(job.started());
    launcher_session& shell = job.shell;
    const pid_t launcher = job.launcher, game = job.game;
    folder.control("print ]\\\\showvars");
    ASSERT_TRUE(folder.wait_for_received(SHOWVARS_ANSWER));

    shell.type("\x1a");  // Ctrl+Z
    EXPECT_TRUE(wait_until([&] { return process_stat(launcher).state == 'T' && process_stat(game).state == 'T'; }))
        << process_stat(launcher).state << process_stat(game).state;
    EXPECT_TRUE(shell.wait_for_output("Stopped"));

    shell.type("fg\n");
    EXPECT_TRUE(wait_until([&] { return process_stat(launcher).state != 'T' && process_stat(game).state != 'T'; }));
    folder.control("print ]\\\\showvars");
    EXPECT_TRUE(wait_until([&] { return folder.count_received(SHOWVARS_ANSWER) == 2; }));
    folder.control("exit 0");
    EXPECT_TRUE(wait_until([&] { return process_gone(launcher); }));
}

// Ctrl+Z and "fg", ten times over a long track: a stopped job is no event, so the track is never
// taken for finished, skipped or started again, and no wait of the launcher counts the stops.
TEST(Channel, TenStopsOfTheJobLeaveTheTrackPlaying) {
    game_folder folder;
    test::write_wav_tone(folder.dir() / "arena/music/long.wav", 120.0);
    folder.dir().write("arena/music/playlist.txt", "long.wav\n");
    folder.control("ui");
    foreground_job job(folder, "+set fs_game arena --debug");
    ASSERT_TRUE(job.started());
    launcher_session& shell = job.shell;
    const pid_t launcher = job.launcher, game = job.game;
    ASSERT_TRUE(shell.wait_for_output("[DEBUG] Playing: long", 20.0));
    for (int i = 0; i < 10; ++i) {
        shell.type("\x1a");  // Ctrl+Z
        ASSERT_TRUE(wait_until([&] {
            return all_threads_stopped(launcher) && process_stat(game).state == 'T';
        })) << "stop "
            << i;
        shell.type("fg\n");
        ASSERT_TRUE(wait_until([&] {
            return process_stat(launcher).state != 'T' && process_stat(game).state != 'T';
        })) << "continuation "
            << i;
        ASSERT_TRUE(wait_until([&] { return !continuation_pending(launcher); }));
    }
    // A round trip through the launcher's loop after the last continuation.
    folder.control("print ]\\\\showvars");
    ASSERT_TRUE(folder.wait_for_command("echo is_ra3 = True"));
    EXPECT_EQ(shell.count_output("Track finished"), 0) << shell.output();
    EXPECT_EQ(shell.count_output("[DEBUG] Playing: "), 1) << shell.output();
    EXPECT_EQ(shell.count_output("No answer to"), 0) << shell.output();
    folder.control("exit 0");
    EXPECT_TRUE(wait_until([&] { return process_gone(launcher); }));
}

// Ctrl+Z once the game has read the arena question of a map load and before it answers, and "fg"
// only when the question's wait has run out: the time the job was stopped does not count toward
// that wait, so the map is classified.
TEST(Channel, AJobStoppedJustAfterAMapLoadKeepsTheMap) {
    game_folder folder;
    test::write_wav_tone(folder.dir() / "arena/music/long.wav", 120.0);
    folder.dir().write("arena/music/playlist.txt", "long.wav\n");
    folder.control("ui");
    foreground_job job(folder, "+set fs_game arena --debug");
    ASSERT_TRUE(job.started());
    launcher_session& shell = job.shell;
    const pid_t launcher = job.launcher, game = job.game;
    ASSERT_TRUE(shell.wait_for_output("[DEBUG] Playing: long", 30.0));
    folder.control("hold arena0\nmap ra3map1 Cold War");
    ASSERT_TRUE(
        wait_until([&] { return std::filesystem::exists(folder.dir() / "sim-held.txt"); }, 20.0))
        << shell.output();
    shell.type("\x1a");  // Ctrl+Z
    ASSERT_TRUE(wait_until(
        [&] { return all_threads_stopped(launcher) && process_stat(game).state == 'T'; }));
    // The stop is the stimulus: the job stays stopped until the answer's whole wait, counted on
    // the clock the launcher counts it on, has passed with a second to spare.
    const auto stopped = std::chrono::steady_clock::now();
    const auto answer_wait_over = stopped + std::chrono::duration<double>(ANSWER_PATIENCE + 1.0);
    ASSERT_TRUE(wait_until([&] { return std::chrono::steady_clock::now() >= answer_wait_over; },
                           ANSWER_PATIENCE + 5.0));
    EXPECT_TRUE(all_threads_stopped(launcher));
    shell.type("fg\n");
    ASSERT_TRUE(wait_until([&] { return process_stat(game).state != 'T'; }));
    folder.control("release");
    EXPECT_TRUE(shell.wait_for_output("[DEBUG] RA3 map detected. Advancing track.", 20.0))
        << shell.output();
    EXPECT_EQ(shell.count_output("No answer to"), 0) << shell.output();
    folder.control("exit 0");
    EXPECT_TRUE(wait_until([&] { return process_gone(launcher); }));
}

// A game stopped by someone else is not the launcher's to continue: its own Ctrl+Z and "fg" leave
// it stopped.
TEST(Channel, AGameStoppedFromOutsideStaysStoppedThroughTheJobsStopAndContinuation) {
    game_folder folder;
    foreground_job job(folder);
    ASSERT_TRUE(job.started());
    launcher_session& shell = job.shell;
    const pid_t launcher = job.launcher, game = job.game;

    ::kill(game, SIGSTOP);
    ASSERT_TRUE(wait_until([&] { return all_threads_stopped(game); }));
    shell.type("\x1a");
    ASSERT_TRUE(wait_until([&] { return process_stat(launcher).state == 'T'; }));
    shell.type("fg\n");
    ASSERT_TRUE(wait_until([&] { return process_stat(launcher).state != 'T'; }));
    // The launcher has taken the continuation once it is no longer pending.
    ASSERT_TRUE(wait_until([&] { return !continuation_pending(launcher); }));
    EXPECT_EQ(process_stat(game).state, 'T');
    ::kill(game, SIGCONT);
    folder.control("exit 0");
    EXPECT_TRUE(wait_until([&] { return process_gone(launcher); }));
}

// Ctrl+D passes a partial line on without its line end: it waits in the launcher for the rest of
// its line, so the launcher's next question reaches the game whole and is never sent as chat.
TEST(Channel, APartialLineEndedWithCtrlDNeverJoinsTheLaunchersNextCommand) {
    game_folder folder;
    folder.control("mode ioq3\nui");
    launcher_session launcher(folder, {"+set", "fs_game", "arena", "--debug"});
    ASSERT_TRUE(launcher.wait_for_output("[DEBUG] Active mod is Rocket Arena 3 - enabling music playback"));
    launcher.type("say gg\x04");
    folder.control("map ra3map1 Cold War");
    // The map's question goes on meanwhile, alone ("\arena0") or behind another question that fell
    // due with it ("\s_musicVolume;arena0").
    EXPECT_TRUE(wait_until([&] {
        return folder.wait_for_command("\\arena0", 0) || folder.wait_for_command("arena0", 0);
    }));
    for (const std::string& line : folder.received()) EXPECT_EQ(line.find("say gg"), std::string::npos) << line;
    launcher.type(" wp\n");  // the rest of the line: now it goes on, whole
    EXPECT_TRUE(folder.wait_for_received("say gg wp"));
    folder.control("exit 0");
    EXPECT_EQ(launcher.wait_exit(), 0);
}

// With the terminal held by Ctrl+S, the end of the game still ends the launcher: nothing at its
// end waits on the terminal longer than the output's own bounded wait.
TEST(Channel, ATerminalHeldByCtrlSNeverHoldsTheEnd) {
    game_folder folder;
    launcher_session launcher(folder, {"+set", "fs_game", "baseq3", "--debug"});
    ASSERT_TRUE(folder.game_started());
    const pid_t game = folder.game_pid();
    folder.control("print hello");
    ASSERT_TRUE(launcher.wait_for_output("[GAME] hello"));
    launcher.type("\x13");  // XOFF
    folder.control("flood 3000\nexit 0");  // far more output than the terminal holds
    ASSERT_TRUE(wait_until([&] { return process_gone(game); }));
    const auto status = launcher.wait_exit(3.0);
    launcher.type("\x11");  // XON
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(std::filesystem::exists(folder.lock_path()));
}

}  // namespace
}  // namespace q3al
