// The music output's worker on SDL's silent driver: the latest decision wins, and a load that
// does not return in time is given up. The loads that hang are held by the test: a file that
// never finishes loading cannot be made on a local disk.
#include "music/music_worker.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "harness/step_driver.h"
#include "harness/temp_dir.h"
#include "harness/tones.h"
#include "harness/wait.h"

namespace q3al {
namespace {

using namespace std::chrono_literals;

struct null_output final : line_output {
    void print(std::string_view) override {}
};

// Loads the real files, and holds the load of `held` until let go.
class held_loads {
  public:
    explicit held_loads(std::string held) : held_(std::move(held)) {}
    // A load given up still runs: it is let go, and waited for, before the test's end.
    ~held_loads() {
        let_go();
        std::unique_lock hold(mutex_);
        changed_.wait(hold, [&] { return done_ == loaded_.size(); });
    }

    loaded_track load(const std::string& path) {
        {
            std::unique_lock hold(mutex_);
            loaded_.push_back(path);
            threads_.push_back(thread_number());
            changed_.notify_all();
            changed_.wait(hold, [&] { return path != held_ || let_go_; });
        }
        loaded_track track = music_output::load(path);
        std::lock_guard hold(mutex_);
        ++done_;
        changed_.notify_all();
        return track;
    }
    void let_go() {
        std::lock_guard hold(mutex_);
        let_go_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> loaded() {
        std::lock_guard hold(mutex_);
        return loaded_;
    }
    // The thread each load ran on, in turn, numbered in the order the threads first loaded.
    std::vector<int> threads() {
        std::lock_guard hold(mutex_);
        return threads_;
    }

  private:
    // A number of the thread's own: a thread's ID may be given again to one started after its end.
    static int thread_number() {
        static std::atomic<int> threads{0};
        thread_local const int number = ++threads;
        return number;
    }

    const std::string held_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> loaded_;
    std::vector<int> threads_;
    std::size_t done_ = 0;
    bool let_go_ = false;
};

class MusicWorker : public testing::Test {
  protected:
    MusicWorker() {
        for (const char* name : {"a", "b", "c", "d"})
            test::write_wav_tone(dir / (std::string(name) + ".wav"), 5.0);
    }
    std::string path(const char* name) const {
        return (dir / (std::string(name) + ".wav")).string();
    }
    music_worker make_worker(held_loads& loads, std::chrono::milliseconds limit = LOAD_LIMIT) {
        return music_worker(
            music,
            [this](event e) {
                std::lock_guard hold(mutex);
                reports.push_back(std::move(e));
            },
            output, limit, [&loads](const std::string& p) { return loads.load(p); });
    }
    actions::play play(const char* name, std::uint64_t decision) {
        return {path(name), 0.5, decision, decision};
    }
    std::vector<event> reported() {
        std::lock_guard hold(mutex);
        return reports;
    }

    test::temp_dir dir;
    music_output music;
    null_output output;
    std::mutex mutex;
    std::vector<event> reports;
};

TEST_F(MusicWorker, AfterABurstOfPlaysOnlyTheLastIsStarted) {
    held_loads loads(path("a"));
    music_worker worker = make_worker(loads);
    worker.carry_out(play("a", 1));
    ASSERT_TRUE(test::wait_until([&] { return loads.loaded().size() == 1; }));
    // While a loads, three more decisions come: b and c are dropped untaken, and a, once loaded,
    // is outdated.
    worker.carry_out(play("b", 2));
    worker.carry_out(play("c", 3));
    worker.carry_out(play("d", 4));
    loads.let_go();
    ASSERT_TRUE(test::wait_until([&] { return !reported().empty(); }));
    ASSERT_TRUE(worker.finish_by(std::chrono::steady_clock::now() + 1s));
    EXPECT_EQ(loads.loaded(), (std::vector<std::string>{path("a"), path("d")}));
    const std::vector<event> all = reported();
    ASSERT_EQ(all.size(), 1u);
    const auto* started = std::get_if<events::track_started>(&all[0]);
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->path, path("d"));
    EXPECT_EQ(started->decision, 4u);
}

TEST_F(MusicWorker, ALoadThatDoesNotReturnInTimeIsGivenUpAndTheNextDecisionRuns) {
    held_loads loads(path("a"));
    music_worker worker = make_worker(loads, 100ms);
    worker.carry_out(play("a", 1));
    ASSERT_TRUE(test::wait_until([&] { return !reported().empty(); }));
    const std::vector<event> first = reported();
    const auto* failed = std::get_if<events::track_failed>(&first[0]);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->path, path("a"));
    EXPECT_EQ(failed->reason, LOAD_TOO_SLOW);

    worker.carry_out(play("b", 2));
    ASSERT_TRUE(test::wait_until([&] { return reported().size() == 2; }));
    EXPECT_TRUE(std::holds_alternative<events::track_started>(reported()[1]));
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    // The load given up returns meanwhile, and lets go of its track: nothing else sounds.
    loads.let_go();
    ASSERT_TRUE(worker.finish_by(std::chrono::steady_clock::now() + 1s));
    EXPECT_EQ(reported().size(), 2u);
}

// A playlist of missing files is gone through a play at a time, each reported before the next:
// the loads share one thread, and only a load given up leaves its thread behind.
TEST_F(MusicWorker, LoadsShareOneThreadUntilOneIsGivenUp) {
    held_loads loads(path("c"));
    music_worker worker = make_worker(loads, 100ms);
    const std::string gone = (dir / "gone.ogg").string();
    for (std::uint64_t decision = 1; decision <= 3; ++decision) {
        worker.carry_out(actions::play{gone, 0.5, decision, decision});
        ASSERT_TRUE(test::wait_until([&] { return reported().size() == decision; }));
        const std::vector<event> so_far = reported();
        const auto* failed = std::get_if<events::track_failed>(&so_far.back());
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->reason, "Track not found");
    }
    worker.carry_out(play("c", 4));
    ASSERT_TRUE(test::wait_until([&] { return reported().size() == 4; }));
    worker.carry_out(play("d", 5));
    ASSERT_TRUE(test::wait_until([&] { return reported().size() == 5; }));
    EXPECT_TRUE(std::holds_alternative<events::track_started>(reported()[4]));

    const std::vector<int> threads = loads.threads();
    ASSERT_EQ(threads.size(), 5u);
    EXPECT_EQ(std::set<int>(threads.begin(), threads.begin() + 4).size(), 1u);
    EXPECT_NE(threads[4], threads[3]);
    loads.let_go();
    ASSERT_TRUE(worker.finish_by(std::chrono::steady_clock::now() + 1s));
}

TEST_F(MusicWorker, TheEndStartsNoQueuedPlayAndDoesNotWaitForALoad) {
    held_loads loads(path("a"));
    music_worker worker = make_worker(loads);
    worker.carry_out(play("b", 1));
    ASSERT_TRUE(test::wait_until([&] { return Mix_PlayingMusic() == 1; }));
    worker.carry_out(play("a", 2));
    ASSERT_TRUE(test::wait_until([&] { return loads.loaded().size() == 2; }));
    worker.carry_out(actions::set_volume{0.25});
    worker.carry_out(play("c", 3));
    worker.carry_out(actions::stop{});
    worker.carry_out(play("d", 4));
    // The load of a holds, and the end does not wait for it; c and d are never loaded, and the
    // stop is carried out.
    ASSERT_TRUE(worker.finish_by(std::chrono::steady_clock::now() + 1s));
    EXPECT_EQ(loads.loaded(), (std::vector<std::string>{path("b"), path("a")}));
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    EXPECT_EQ(Mix_VolumeMusic(-1), 32);
}

// One play tries its files in turn and tells in one report what became of them all: the failures
// met on the way, in order, and the file that sounds or the last one tried.
struct batch_case {
    std::string description;
    std::vector<std::string> files;  // in the test's folder; "gone" ones are missing
    std::vector<std::string> passed_over;
    std::string last;  // the file the report is about
    bool started;      // whether it sounds
    std::chrono::milliseconds limit;
    std::string held;  // a file whose load does not return in time; "" for none

    friend void PrintTo(const batch_case& c, std::ostream* out) { *out << c.description; }
};

class PlayBatch : public MusicWorker, public testing::WithParamInterface<batch_case> {};

TEST_P(PlayBatch, TriesTheFilesInTurnAndReportsOnce) {
    const batch_case& c = GetParam();
    // Cut short after its headers: it has no sound to play.
    test::write_ogg_tone(dir / "whole.ogg", 10.0);
    const std::string whole = test::read_file(dir / "whole.ogg");
    dir.write("cut.ogg", whole.substr(0, whole.size() * 2 / 5));
    const auto file = [&](const std::string& name) { return (dir / name).string(); };
    held_loads loads(c.held.empty() ? "" : file(c.held));
    music_worker worker = make_worker(loads, c.limit);
    actions::play play{file(c.files.front()), 0.5, 7, 7};
    for (std::size_t i = 1; i < c.files.size(); ++i) play.then.push_back(file(c.files[i]));
    worker.carry_out(play);
    ASSERT_TRUE(test::wait_until([&] { return !reported().empty(); }));
    loads.let_go();
    ASSERT_TRUE(worker.finish_by(std::chrono::steady_clock::now() + 1s));

    const std::vector<event> all = reported();
    ASSERT_EQ(all.size(), 1u);
    std::vector<play_failure> passed_over;
    if (const auto* started = std::get_if<events::track_started>(&all[0])) {
        EXPECT_TRUE(c.started);
        EXPECT_EQ(started->path, file(c.last));
        EXPECT_EQ(started->decision, 7u);
        passed_over = started->passed_over;
    } else {
        const auto& failed = std::get<events::track_failed>(all[0]);
        EXPECT_FALSE(c.started);
        EXPECT_EQ(failed.path, file(c.last));
        EXPECT_EQ(failed.attempt, 7u);
        passed_over = failed.passed_over;
    }
    std::vector<std::string> names;
    for (const play_failure& f : passed_over) {
        names.push_back(f.path);
        EXPECT_FALSE(f.reason.empty()) << f.path;
        if (f.path.find("gone") != std::string::npos) {
            EXPECT_EQ(f.reason, "Track not found");
        }
    }
    std::vector<std::string> expected;
    for (const std::string& name : c.passed_over) expected.push_back(file(name));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Mix_PlayingMusic(), c.started ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlayBatch,
    testing::Values(batch_case{"all missing then one good",
                               {"gone1.ogg", "gone2.ogg", "gone3.ogg", "a.wav", "b.wav"},
                               {"gone1.ogg", "gone2.ogg", "gone3.ogg"},
                               "a.wav",
                               true,
                               LOAD_LIMIT,
                               ""},
                    batch_case{"a cut-short file among them",
                               {"gone1.ogg", "cut.ogg", "b.wav"},
                               {"gone1.ogg", "cut.ogg"},
                               "b.wav",
                               true,
                               LOAD_LIMIT,
                               ""},
                    batch_case{"all missing",
                               {"gone1.ogg", "gone2.ogg", "gone3.ogg"},
                               {"gone1.ogg", "gone2.ogg"},
                               "gone3.ogg",
                               false,
                               LOAD_LIMIT,
                               ""},
                    // A load given up says little of the files after it: the batch ends there.
                    batch_case{"a load too slow ends the batch",
                               {"gone1.ogg", "c.wav", "a.wav"},
                               {"gone1.ogg"},
                               "c.wav",
                               false,
                               100ms,
                               "c.wav"}),
    [](const testing::TestParamInfo<batch_case>& info) {
        return test::case_name(info.param.description);
    });

// A stop that comes while a batch goes on ends it after the file that loads: nothing after it is
// tried, nothing sounds, and the failures met before it are still told.
TEST_F(MusicWorker, AStopOvertakesABatch) {
    held_loads loads(path("b"));
    music_worker worker = make_worker(loads);
    const std::string gone = (dir / "gone.ogg").string();
    worker.carry_out(actions::play{gone, 0.5, 1, 1, {path("b"), path("c")}});
    ASSERT_TRUE(test::wait_until([&] { return loads.loaded().size() == 2; }));
    worker.carry_out(actions::stop{});
    loads.let_go();
    ASSERT_TRUE(test::wait_until([&] { return !reported().empty(); }));
    ASSERT_TRUE(worker.finish_by(std::chrono::steady_clock::now() + 1s));
    EXPECT_EQ(loads.loaded(), (std::vector<std::string>{gone, path("b")}));
    const std::vector<event> all = reported();
    ASSERT_EQ(all.size(), 1u);
    const auto* failed = std::get_if<events::track_failed>(&all[0]);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->path, gone);
    EXPECT_TRUE(failed->passed_over.empty());
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

}  // namespace
}  // namespace q3al
