// The playlist watcher on the system's change notices: each way a playlist or a music file comes
// to change is noticed, with nothing that looks at the files from time to time.
#include "music/watchers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "harness/temp_dir.h"
#include "harness/wait.h"

namespace q3al {
namespace {

namespace fs = std::filesystem;
using test::temp_dir;

// The watcher needs somewhere to print; these tests judge it by its events alone, so the lines are
// dropped.
struct null_output final : line_output {
    void print(std::string_view) override {}
};

// Where the game's playlist is, and where a linked one lives.
constexpr const char* PLAYLIST = "game/arena/music/playlist.txt";
constexpr const char* ELSEWHERE = "lists/playlist.txt";

// Written with a time long past, so that a change made within the same tick of the file system's
// clock still changes the time.
void write_old(const temp_dir& dir, const std::string& relative, const std::string& content) {
    const fs::path path = dir.write(relative, content);
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

// One way for files to change: the state the watcher starts from, the change made while it runs,
// and the events that must follow.
struct change_case {
    // Used unchanged as the test's name, so it may hold only letters, digits and underscores.
    std::string name;
    std::function<void(const temp_dir&)> before;  // the folders as the watcher finds them
    std::function<void(const temp_dir&)> change;
    // For this and the next flag, false means that the event is not waited for, not that it must
    // be absent.
    bool playlist_read;  // the new playlist is read: its one entry is "new.ogg"
    bool folder_changed;
};

void PrintTo(const change_case& c, std::ostream* out) { *out << c.name; }

// Collects what the watcher delivers. The callback adds to events under the mutex and the test
// reads them through delivered(), because the two may run on different threads.
class PlaylistWatcher : public testing::TestWithParam<change_case> {
  protected:
    std::vector<event> delivered() {
        std::lock_guard hold(mutex);
        // The copy is made before the lock is released, so callers can walk it while further
        // events come in.
        return events;
    }
    // Looks through all events so far, since a reading of the old or a half-written playlist may
    // come first. Just the file name is compared, as the folder in the entry depends on how links
    // were resolved.
    bool has_new_playlist() {
        for (const event& e : delivered()) {
            const auto* read = std::get_if<events::playlist_read>(&e);
            if (read != nullptr && read->file.entries.size() == 1 &&
                fs::path(read->file.entries[0]).filename() == "new.ogg")
                return true;
        }
        return false;
    }
    bool has_folder_change() {
        for (const event& e : delivered())
            if (std::holds_alternative<events::music_folder_changed>(e)) return true;
        return false;
    }

    temp_dir dir;
    null_output output;
    std::mutex mutex;
    std::vector<event> events;
};

TEST_P(PlaylistWatcher, NoticesTheChange) {
    const change_case& c = GetParam();
    try {
        c.before(dir);
    } catch (const fs::filesystem_error& e) {
        // The Windows build's library makes no symbolic links.
        if (e.code() == std::errc::function_not_supported) GTEST_SKIP() << e.what();
        // Other errors mean that the case was not set up, and must fail the test.
        throw;
    }
    const fs::path previous = fs::current_path();
    // The case whose folders appear later has made nothing yet, and the working folder must exist
    // to be entered.
    fs::create_directories(dir / "game");
    // The watcher is given a relative path, which is found from here.
    fs::current_path(dir / "game");
    {
        playlist_watcher watcher(
            "./arena/music/playlist.txt",
            [this](event e) {
                std::lock_guard hold(mutex);
                events.push_back(std::move(e));
            },
            output);
        // Made once the watcher exists, so what is noticed is the change and not the state at its
        // start.
        c.change(dir);
        if (c.playlist_read) {
            // Notices arrive in their own time, so the condition is tried until it holds or the
            // wait gives up.
            EXPECT_TRUE(test::wait_until([&] { return has_new_playlist(); }));
        }
        if (c.folder_changed) {
            EXPECT_TRUE(test::wait_until([&] { return has_folder_change(); }));
        }
        // Stopping must be finished within a second, even with nothing more to notice. The block
        // then ends the watcher before the working folder is put back and before events and the
        // mutex go.
        EXPECT_TRUE(watcher.stop_by(std::chrono::steady_clock::now() + std::chrono::seconds(1)));
    }
    fs::current_path(previous);
}

void playlist_there(const temp_dir& dir) { write_old(dir, PLAYLIST, "old.ogg\n"); }
void nothing(const temp_dir&) {}
// Carries the present time, about an hour later than what write_old() leaves.
void write_new(const temp_dir& dir) { dir.write(PLAYLIST, "new.ogg\n"); }

// The cases differ in what a watch could miss. A rename or a deletion puts another file under the
// same name, folders that appear one by one cannot be watched beforehand, and writing a linked
// file touches nothing in the folder that holds the link. A new song leaves the playlist alone, so
// just the folder event is awaited.
INSTANTIATE_TEST_SUITE_P(
    EachWayOfChanging, PlaylistWatcher,
    testing::Values(
        change_case{"written_in_place", playlist_there, write_new, true, true},
        change_case{"renamed_over", playlist_there,
                    [](const temp_dir& dir) {
                        dir.write("game/arena/music/playlist.txt.new", "new.ogg\n");
                        fs::rename(dir / "game/arena/music/playlist.txt.new", dir / PLAYLIST);
                    },
                    true, true},
        change_case{"deleted_and_made_again", playlist_there,
                    [](const temp_dir& dir) {
                        fs::remove(dir / PLAYLIST);
                        write_new(dir);
                    },
                    true, true},
        change_case{"its_folders_appear", nothing,
                    [](const temp_dir& dir) {
                        fs::create_directory(dir / "game/arena");
                        fs::create_directory(dir / "game/arena/music");
                        write_new(dir);
                    },
                    true, true},
        change_case{"a_music_file_put_in_place", playlist_there,
                    [](const temp_dir& dir) { dir.write("game/arena/music/song.ogg", "OggS"); },
                    false, true},
        change_case{"the_linked_file_written",
                    [](const temp_dir& dir) {
                        write_old(dir, ELSEWHERE, "old.ogg\n");
                        fs::create_directories(dir / "game/arena/music");
                        fs::create_symlink(dir / ELSEWHERE, dir / PLAYLIST);
                    },
                    [](const temp_dir& dir) { dir.write(ELSEWHERE, "new.ogg\n"); }, true, true}),
    [](const testing::TestParamInfo<change_case>& info) { return info.param.name; });

}  // namespace
}  // namespace q3al
