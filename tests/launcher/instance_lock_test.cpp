/*
 * Tries the single-instance lock on real files: taking and releasing it, taking over a stale one,
 * and choosing its folder and login name. The fixture clears the environment variables involved
 * and points them at a temporary folder and the user alice, so a test can plant content at the
 * expected path before it acquires. An empty first value in the result means that the lock was not
 * obtained.
 */
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <vector>
#include <filesystem>
#include <map>

#include "launcher/instance_lock.h"
#include "launcher/lock_queries.h"
#include "support/environment.h"
#include "support/temp_dir.h"

namespace q3al {
namespace {

using test::read_file;
using test::set_env;
using test::unset_env;
using test::temp_dir;

// Points the lock at a folder of the test's own, for one user.
class InstanceLock : public testing::Test {
protected:
    // SetUp and TearDown both walk this list, so a variable that a test changes has to be in it,
    // or the change leaks into later tests.
    static constexpr const char* VARIABLES[] = {"TMPDIR", "TEMP", "TMP", "LOGNAME", "USER", "LNAME", "USERNAME"};

    void SetUp() override {
        // A variable that was not set gets no entry in `saved_`, and so TearDown leaves it unset
        // again.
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

    // Built with the fixture, before SetUp changes TMPDIR, so this folder does not depend on the
    // test's own settings.
    temp_dir dir;
    std::map<std::string, std::string> saved_;
};

TEST_F(InstanceLock, TakesTheLockWithItsOwnProcessIdAndReleasesIt) {
    auto [fd, path] = acquire_single_instance(LOCK_BASE_NAME);
    ASSERT_TRUE(fd);
    EXPECT_EQ(path, lock_path().string());
    EXPECT_EQ(read_file(path), std::to_string(own_process_id()));
#if !defined(_WIN32)
    // The mask can be read only by setting it, so it is set to 0 and put straight back. With a
    // mask of 022 the expected permissions are 0777 & ~022 = 0755.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              static_cast<std::filesystem::perms>(0777 & ~mask));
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
    // None of these is expected to name a live process: text, zero, a negative number, digits too
    // many for 64 bits, a very high ID, a very long file and an empty one. Releasing at the end of
    // a round lets the next one start afresh.
    for (const std::string& content : std::vector<std::string>{"not a number", "0", "-5", "99999999999999999999999", "2147483646",
                                      std::string(100000, '7'), ""}) {
        dir.write("q3a_launcher.lock_alice.lock", content);
        auto [fd, path] = acquire_single_instance(LOCK_BASE_NAME);
        ASSERT_TRUE(fd) << content.substr(0, 30);
        EXPECT_EQ(read_file(path), std::to_string(own_process_id()));
        release_single_instance(fd, path);
    }
}

TEST_F(InstanceLock, ALiveProcessIdWithALineEndHoldsTheLock) {
    // The test's own ID stands for a live owner. The parser checks below show that white space
    // around the number and one sign are accepted, but not two signs, inner spaces or hexadecimal.
    dir.write("q3a_launcher.lock_alice.lock", std::to_string(own_process_id()) + "\n");
    EXPECT_FALSE(acquire_single_instance(LOCK_BASE_NAME).first);
    EXPECT_EQ(parse_lock_content("12345\n"), 12345);
    EXPECT_EQ(parse_lock_content("  +42 "), 42);
    EXPECT_EQ(parse_lock_content("-7"), -7);
    EXPECT_FALSE(parse_lock_content("+-7"));
    EXPECT_FALSE(parse_lock_content("12 34"));
    EXPECT_FALSE(parse_lock_content("0x10"));
}

TEST_F(InstanceLock, AFolderInThePlaceOfTheLockCountsAsAnotherInstance) {
    // The inner folder keeps the outer one from being empty, so a plain remove of the supposed
    // lock file would fail.
    std::filesystem::create_directories(lock_path() / "inside");
    EXPECT_FALSE(acquire_single_instance(LOCK_BASE_NAME).first);
    EXPECT_TRUE(std::filesystem::is_directory(lock_path()));
}

TEST_F(InstanceLock, PathRulesForTheFolderAndTheLoginName) {
    // The missing TMPDIR folder is passed over for TEMP, and the empty LOGNAME for USER.
    set_env("TMPDIR", (dir / "missing").string());
    set_env("TEMP", dir.str().c_str());
    set_env("LOGNAME", "");
    set_env("USER", "bob");
    EXPECT_EQ(lock_file_path(LOCK_BASE_NAME), (dir / "q3a_launcher.lock_bob.lock").string());

    // LOGNAME is still empty and LNAME was cleared in SetUp, so with USER gone the name comes from
    // USERNAME.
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

}  // namespace
}  // namespace q3al
