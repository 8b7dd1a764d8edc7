#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

#include "console/game_channel.h"
#include "harness/environment.h"
#include "harness/recorded_output.h"
#include "harness/temp_dir.h"
#include "harness/wait.h"
#include "shell/instance_lock.h"
#include "shell/lock_queries.h"
#include "shell/platform.h"

namespace q3al {
namespace {

using test::read_file;
using test::set_env;
using test::unset_env;
using test::temp_dir;

// Points the lock at a folder of the test's own, for one user.
class InstanceLock : public testing::Test {
protected:
    static constexpr const char* VARIABLES[] = {"TMPDIR", "TEMP",  "TMP",      "LOGNAME",
                                                "USER",   "LNAME", "USERNAME", "XDG_RUNTIME_DIR"};

    void SetUp() override {
        for (const char* name : VARIABLES) {
            if (const char* value = std::getenv(name)) saved_[name] = value;
            unset_env(name);
        }
        set_env("TMPDIR", dir.str().c_str());
        set_env("LOGNAME", "alice");
    }
    // The next test's folder is made under the temporary folder this one points away from.
    void TearDown() override {
        for (const char* name : VARIABLES) unset_env(name);
        for (const auto& [name, value] : saved_) set_env(name.c_str(), value.c_str());
    }
    std::filesystem::path lock_path() const { return dir / "q3a_launcher.lock_alice.lock"; }

    temp_dir dir;
    std::map<std::string, std::string> saved_;
};

TEST_F(InstanceLock, TakesTheLockWithItsOwnProcessIdAndReleasesIt) {
#if !defined(_WIN32)
    // The user's alone whatever the file-creation mask allows.
    const mode_t mask = ::umask(0);
#endif
    auto [fd, path] = acquire_single_instance(LOCK_BASE_NAME);
#if !defined(_WIN32)
    ::umask(mask);
#endif
    ASSERT_TRUE(fd);
    EXPECT_EQ(path, lock_path().string());
    EXPECT_EQ(read_file(path), std::to_string(own_process_id()));
#if !defined(_WIN32)
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif

    // This process is alive, so a second attempt finds the lock held.
    auto [second_fd, second_path] = acquire_single_instance(LOCK_BASE_NAME);
    EXPECT_FALSE(second_fd);
    EXPECT_EQ(second_path, path);

    release_single_instance(fd, path);
    EXPECT_FALSE(std::filesystem::exists(path));
    release_single_instance(std::nullopt, path);  // never fails, even with nothing left
}

TEST_F(InstanceLock, StaleOrUnreadableContentIsTakenOver) {
    for (const std::string& content : std::vector<std::string>{"not a number", "0", "-5", "99999999999999999999999", "2147483646",
                                      std::string(100000, '7'), ""}) {
        dir.write("q3a_launcher.lock_alice.lock", content);
        std::filesystem::permissions(lock_path(), std::filesystem::perms::all);
        auto [fd, path] = acquire_single_instance(LOCK_BASE_NAME);
        ASSERT_TRUE(fd) << content.substr(0, 30);
        EXPECT_EQ(read_file(path), std::to_string(own_process_id()));
#if !defined(_WIN32)
        EXPECT_EQ(std::filesystem::status(path).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
        release_single_instance(fd, path);
    }
}

TEST_F(InstanceLock, ContentIsReadAsAProcessId) {
    EXPECT_EQ(parse_lock_content("12345\n"), 12345);
    EXPECT_EQ(parse_lock_content("  +42 "), 42);
    EXPECT_EQ(parse_lock_content("-7"), -7);
    EXPECT_FALSE(parse_lock_content("+-7"));
    EXPECT_FALSE(parse_lock_content("12 34"));
    EXPECT_FALSE(parse_lock_content("0x10"));
}

#if !defined(_WIN32)
// A process that runs until the test ends it: a copy of the test program itself (the same program
// as the caller, as a second launcher would be), or another program.
class other_process {
public:
    explicit other_process(bool same_program) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (!same_program) ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::pause();
            ::_exit(0);
        }
        // Started once the system names its program.
        if (!same_program) test::wait_until([&] { return process_is_launcher(pid_) == false && read_file("/proc/" + std::to_string(pid_) + "/comm") == "sleep\n"; });
    }
    ~other_process() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

// A launcher that predates the system's lock only writes its process ID: alive, it holds the lock.
TEST_F(InstanceLock, ALiveLauncherNamedInTheFileHoldsTheLock) {
    const other_process launcher(true);
    dir.write("q3a_launcher.lock_alice.lock", std::to_string(launcher.pid()) + "\n");
    EXPECT_FALSE(acquire_single_instance(LOCK_BASE_NAME).first);
    EXPECT_EQ(read_file(lock_path()), std::to_string(launcher.pid()) + "\n");  // left alone
}

TEST_F(InstanceLock, AProcessThatIsNoLauncherOrALinkInThePlaceIsStale) {
    const other_process sleeper(false);
    struct stale_case {
        std::string name;
        std::function<void()> make;
    };
    const std::vector<stale_case> cases = {
        {"another program's process ID", [&] { dir.write("q3a_launcher.lock_alice.lock", std::to_string(sleeper.pid())); }},
        {"a link that leads nowhere", [&] { std::filesystem::create_symlink(dir / "nowhere", lock_path()); }},
        {"a link to another file", [&] { std::filesystem::create_symlink(dir.write("elsewhere", "1"), lock_path()); }},
    };
    for (const stale_case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        auto [fd, path] = acquire_single_instance(LOCK_BASE_NAME);
        ASSERT_TRUE(fd);
        EXPECT_FALSE(std::filesystem::is_symlink(path));
        EXPECT_EQ(read_file(path), std::to_string(own_process_id()));
        release_single_instance(fd, path);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    }
    EXPECT_EQ(read_file(dir / "elsewhere"), "1");  // a link is never followed
}

TEST_F(InstanceLock, ReleaseRemovesOnlyItsOwnLock) {
    auto [fd, path] = acquire_single_instance(LOCK_BASE_NAME);
    ASSERT_TRUE(fd);
    // Someone put another file in its place meanwhile.
    std::filesystem::remove(path);
    dir.write("q3a_launcher.lock_alice.lock", "4242");
    release_single_instance(fd, path);
    EXPECT_EQ(read_file(path), "4242");
}

// Launchers as child processes of the test, one of them stopped at one step of taking the lock
// until the test lets it go on, so that another launcher acts in between. A winner holds the lock
// until the test lets it go; every launcher reports "W" or "L" on a pipe, and "S" when it stops.
class racing_launcher {
public:
    explicit racing_launcher(const char* stop_step = "none") {
        int result[2], hold[2], go_on[2];
        if (::pipe(result) != 0 || ::pipe(hold) != 0 || ::pipe(go_on) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only its own pipe ends: another launcher's ends held here would keep that one waiting.
            for (int fd = 3; fd < 1024; ++fd) {
                if (fd != result[1] && fd != hold[0] && fd != go_on[0]) ::close(fd);
            }
            stop_step_ = stop_step;
            report_ = result[1];
            go_on_ = go_on[0];
            lock_step_for_tests = [](const char* step) {
                if (std::strcmp(step, stop_step_) != 0) return;
                const char stopped = 'S';
                (void)!::write(report_, &stopped, 1);
                // Until the test says so (or drops its end); a test gone astray is not waited for
                // beyond a bound.
                pollfd told{go_on_, POLLIN, 0};
                ::poll(&told, 1, 20000);
            };
            auto [fd, path] = acquire_single_instance(LOCK_BASE_NAME);
            const char answer = fd ? 'W' : 'L';
            (void)!::write(result[1], &answer, 1);
            char ignored;
            if (fd) (void)!::read(hold[0], &ignored, 1);  // until the test closes its end
            release_single_instance(fd, path);
            ::_exit(0);
        }
        ::close(result[1]);
        ::close(hold[0]);
        ::close(go_on[0]);
        result_ = result[0];
        hold_ = hold[1];
        go_on_end_ = go_on[1];
    }
    ~racing_launcher() {
        go_on();
        let_go();
        ::close(result_);
        ::waitpid(pid_, nullptr, 0);
    }
    // "W" or "L".
    char outcome() {
        while (outcome_ == 0 || outcome_ == 'S') {
            if (::read(result_, &outcome_, 1) != 1) outcome_ = '?';
        }
        return outcome_;
    }
    // Until the launcher has reached the step it stops at; whether it did ("W" or "L" instead
    // when it decided without passing there).
    bool wait_stopped() {
        if (outcome_ == 0 && ::read(result_, &outcome_, 1) != 1) outcome_ = '?';
        return outcome_ == 'S';
    }
    // Past the step it stopped at.
    void go_on() {
        if (go_on_end_ >= 0) ::close(go_on_end_);
        go_on_end_ = -1;
    }
    void let_go() {
        if (hold_ >= 0) ::close(hold_);
        hold_ = -1;
    }
    void wait_ended() {
        go_on();
        let_go();
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    static inline const char* stop_step_ = "";
    static inline int report_ = -1;
    static inline int go_on_ = -1;
    pid_t pid_;
    int result_ = -1;
    int hold_ = -1;
    int go_on_end_ = -1;
    char outcome_ = 0;
};

// Two launchers on a stale lock, racing freely, and with one stopped at each step while the other
// decides: exactly one wins.
TEST_F(InstanceLock, TwoLaunchersOnAStaleLockNeverBothWin) {
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    for (const char* step : {"none", "opened", "locked", "checked"}) {
        SCOPED_TRACE(std::string("stopped at ") + step);
        dir.write("q3a_launcher.lock_alice.lock", std::to_string(dead));
        racing_launcher stopped(step);
        if (std::strcmp(step, "none") != 0) {
            ASSERT_TRUE(stopped.wait_stopped());
        }
        racing_launcher other;
        const char first = other.outcome();
        stopped.go_on();
        const std::string outcomes = {stopped.outcome(), first};
        EXPECT_TRUE(outcomes == "WL" || outcomes == "LW") << outcomes;
    }
}

// The holder releases (removing the file) while a second launcher has opened it but not locked it
// yet, and a third starts meanwhile: the second finds its lock on a removed file and loses to the
// third instead of winning beside it.
TEST_F(InstanceLock, ALockTakenOnAFileJustReleasedIsNotKept) {
    racing_launcher holder;
    ASSERT_EQ(holder.outcome(), 'W');
    racing_launcher late("opened");
    ASSERT_TRUE(late.wait_stopped());  // it has opened the file
    holder.wait_ended();
    racing_launcher third;
    EXPECT_EQ(third.outcome(), 'W');
    late.go_on();
    EXPECT_EQ(late.outcome(), 'L');
}
#endif

#if defined(_WIN32)
TEST_F(InstanceLock, AFolderInThePlaceOfTheLockCountsAsAnotherInstance) {
    std::filesystem::create_directories(lock_path() / "inside");
    EXPECT_FALSE(acquire_single_instance(LOCK_BASE_NAME).first);
    EXPECT_TRUE(std::filesystem::is_directory(lock_path()));
}
#else
// What another user put in the lock's place (a shared /tmp lets anyone create that name), or what
// is no regular file, is no other instance: it is named, left as it is, and the lock is taken in a
// folder of the user's own. The tests run as root, who could open or remove anything: the
// launcher goes by the owner, not by what it is allowed to do.
TEST_F(InstanceLock, WhatIsNoLockOfTheUsersIsNamedLeftAloneAndTheLockGoesElsewhere) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
    constexpr uid_t OTHER_USER = 4711;
    struct place_case {
        std::string name;
        std::function<void(const std::filesystem::path&)> plant;
        std::string said;
    };
    const auto owned_by_other = [](const std::filesystem::path& path) {
        ASSERT_EQ(::lchown(path.c_str(), OTHER_USER, OTHER_USER), 0);
    };
    const std::vector<place_case> cases = {
        {"another user's link to nowhere",
         [&](const std::filesystem::path& p) {
             std::filesystem::create_symlink("/nowhere", p);
             owned_by_other(p);
         },
         "belongs to another user"},
        {"another user's file, readable by all",
         [&](const std::filesystem::path& p) {
             dir.write(p.filename().string(), "1");
             std::filesystem::permissions(p, std::filesystem::perms(0644));
             owned_by_other(p);
         },
         "belongs to another user"},
        {"a FIFO", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "is not a regular file"},
        {"a folder",
         [](const std::filesystem::path& p) { std::filesystem::create_directories(p / "inside"); },
         "is not a regular file"},
    };
    const std::filesystem::path own_dir = dir / ("q3a-launcher-" + std::to_string(::geteuid()));
    for (const place_case& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant(lock_path());
        struct stat planted {};
        ASSERT_EQ(::lstat(lock_path().c_str(), &planted), 0);
        test::recorded_output output;
        auto [fd, path] = acquire_single_instance(LOCK_BASE_NAME, output);
        ASSERT_TRUE(fd);
        EXPECT_EQ(path, (own_dir / lock_path().filename()).string());
        EXPECT_EQ(read_file(path), std::to_string(own_process_id()));
        EXPECT_EQ(output.all(), std::vector<std::string>{
                                    "[DEBUG] The lock file " + lock_path().string() + " " + c.said +
                                    "; the lock is kept in " + own_dir.string() + " instead"});
        struct stat folder {};
        ASSERT_EQ(::lstat(own_dir.c_str(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);
        // A second launcher finds the first in the same folder.
        test::recorded_output second;
        EXPECT_FALSE(acquire_single_instance(LOCK_BASE_NAME, second).first);
        release_single_instance(fd, path);
        EXPECT_FALSE(std::filesystem::exists(path));
        struct stat after {};
        ASSERT_EQ(::lstat(lock_path().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, planted.st_ino);  // left as it was
        EXPECT_EQ(after.st_uid, planted.st_uid);
        std::filesystem::remove_all(lock_path());
    }
}

// The folder of the user's own is used only once it is the user's and closed to everyone else.
TEST_F(InstanceLock, TheUsersOwnFolderIsCheckedBeforeUse) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
    const std::filesystem::path own_dir = dir / ("q3a-launcher-" + std::to_string(::geteuid()));
    std::filesystem::create_directory(own_dir);
    std::filesystem::permissions(own_dir, std::filesystem::perms(0755));
    EXPECT_EQ(private_lock_dir(dir.str()), own_dir.string());
    EXPECT_EQ(std::filesystem::status(own_dir).permissions(), std::filesystem::perms(0700));

    ASSERT_EQ(::chown(own_dir.c_str(), 4711, 4711), 0);
    EXPECT_THROW(
        {
            try {
                private_lock_dir(dir.str());
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), own_dir.string() + " belongs to another user");
                throw;
            }
        },
        std::runtime_error);
    std::filesystem::remove(own_dir);
    std::filesystem::create_symlink(dir.path(), own_dir);
    EXPECT_THROW(private_lock_dir(dir.str()), std::runtime_error);
}

// The user's runtime folder holds the lock where it is the user's alone; else the temporary folder.
TEST_F(InstanceLock, TheRuntimeFolderIsUsedWhereItIsTheUsersAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
    struct runtime_case {
        std::string name;
        std::function<std::string()> make;  // the value of XDG_RUNTIME_DIR
        bool used;
    };
    const std::vector<runtime_case> cases = {
        {"the user's, mode 0700", [&] { return (dir / "run-private").string(); }, true},
        {"open to the group",
         [&] {
             std::filesystem::permissions(dir / "run-group", std::filesystem::perms(0750));
             return (dir / "run-group").string();
         },
         false},
        {"another user's",
         [&] {
             EXPECT_EQ(::chown((dir / "run-other").c_str(), 4711, 4711), 0);
             return (dir / "run-other").string();
         },
         false},
        {"a relative path", [] { return std::string("run-private"); }, false},
        {"missing", [&] { return (dir / "run-missing").string(); }, false},
    };
    for (const char* name : {"run-private", "run-group", "run-other"}) {
        std::filesystem::create_directory(dir / name);
        std::filesystem::permissions(dir / name, std::filesystem::perms(0700));
    }
    for (const runtime_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string runtime = c.make();
        set_env("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(lock_dir(), c.used ? runtime : dir.str());
    }
}
#endif

TEST_F(InstanceLock, PathRulesForTheFolderAndTheLoginName) {
    set_env("TMPDIR", (dir / "missing").string());
    set_env("TEMP", dir.str().c_str());
    set_env("LOGNAME", "");
    set_env("USER", "bob");
    EXPECT_EQ(lock_file_path(LOCK_BASE_NAME), (dir / "q3a_launcher.lock_bob.lock").string());

    unset_env("TMPDIR");
    unset_env("TEMP");
    unset_env("USER");
    set_env("USERNAME", "carol");
    EXPECT_EQ(std::filesystem::path(lock_file_path(LOCK_BASE_NAME)).filename(), "q3a_launcher.lock_carol.lock");
#if !defined(_WIN32)
    EXPECT_EQ(std::filesystem::path(lock_file_path(LOCK_BASE_NAME)).parent_path(), "/tmp");
#endif
}

TEST_F(InstanceLock, ATmpdirThatNamesAFileIsPassedOver) {
    const auto file = dir.write("plain-file", "x");
    set_env("TMPDIR", file.string());
    EXPECT_NE(std::filesystem::path(lock_file_path(LOCK_BASE_NAME)).parent_path(), file);
}

// The lock's question whether its owner still runs, asked of a game the launcher has started: on
// Windows the launcher still holds the ended game's process handle, which keeps the ID taken, yet
// the game counts as ended.
TEST(LockQueries, AnEndedGameCountsAsEndedWhileTheLauncherStillHoldsIt) {
    temp_dir folder;
    std::filesystem::copy_file(
        Q3AL_ENGINE_SIM_PATH, folder / std::filesystem::path(DEFAULT_GAME_EXE).filename().string());
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const std::shared_ptr<game_channel> game =
        game_channel::start({DEFAULT_GAME_EXE, {}, {}, false, console_elsewhere()},
                            process_output(), [](std::vector<std::string>&) {});
    ASSERT_TRUE(test::wait_until([&] {
        const std::string env = read_file(folder / "sim-env.txt");
        return env.find("pid=") != std::string::npos && env.ends_with("\n");
    }));
    const std::string env = read_file(folder / "sim-env.txt");
    const long long pid = std::stoll(env.substr(env.find("pid=") + 4));
    EXPECT_TRUE(process_exists(pid));
    folder.write("sim-control.txt", "exit 0\n");
    EXPECT_TRUE(game->wait_for_exit(10));
    EXPECT_FALSE(process_exists(pid));
    game->stop_commands();
    game->finish_reading(10);
    std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace q3al
