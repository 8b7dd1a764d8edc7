// The shell with the real SDL2_mixer on its silent driver: what the decisions ask of the music
// reaches the library, and a track that ends by itself is noticed and followed.
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <mutex>
#include <stdexcept>
#include <optional>

#include "core/log_following.h"
#include "core/playlist.h"
#include "harness/recorded_output.h"
#include "harness/step_driver.h"
#include "harness/temp_dir.h"
#include "harness/tones.h"
#include "harness/wait.h"
#include "music/music_output.h"
#include "music/watchers.h"
#include "shell/shell.h"

namespace q3al {
namespace {

// Three short tracks in the menus of the arena mod, where the keys act.
launcher_state menus_with_tracks(const test::temp_dir& dir) {
    launcher_state state{1};
    for (const char* name : {"a", "b", "c"}) {
        const auto path = dir / (std::string(name) + ".wav");
        test::write_wav_tone(path, 0.3);
        state.playlist.push_back(path.string());
    }
    state.current_mode = play_mode::sequential;
    state.mod = game_mod::arena;
    return state;
}

// A line of the game's console, posted as the reader posts it.
void post_line(shell& to, const std::string& text) {
    std::vector<std::string> lines{text};
    to.deliver_lines(lines);
}

class Shell : public testing::Test {
protected:
    Shell() {
        the_shell.connect_game([this](const actions::send& text) {
            std::lock_guard hold(mutex);
            sent.emplace_back(text.text);
        });
    }
    ~Shell() override {
        the_shell.shut_down();
        watching.reset();
    }
    // Whether a line that ends with `text` was sent: a title's line may begin with the track's
    // volume question.
    bool was_sent(const std::string& text) {
        return test::wait_until([&] {
            std::lock_guard hold(mutex);
            return std::any_of(sent.begin(), sent.end(), [&](const std::string& line) { return line.ends_with(text); });
        });
    }
    void line(const std::string& text) { post_line(the_shell, text); }

    test::temp_dir dir;
    music_output music;
    shell the_shell{menus_with_tracks(dir), music, process_output()};
    std::optional<track_watcher> watching{std::in_place, music, [this](event e) { the_shell.deliver(std::move(e)); }};
    std::mutex mutex;
    std::vector<std::string> sent;
};

TEST_F(Shell, TracksThatEndAreFollowedByTheNextAndEachIsAnnounced) {
    line("]\\nexttrack");
    EXPECT_TRUE(was_sent("echo;echo;echo;echo \"Playing: b\""));
    EXPECT_TRUE(was_sent("echo;echo;echo;echo \"Playing: c\""));
    EXPECT_TRUE(was_sent("echo;echo;echo;echo \"Playing: a\""));
    EXPECT_GE(music.now().generation, 3u);
}

TEST_F(Shell, TheGamesVolumeAndThePauseReachTheMixer) {
    line("]\\nexttrack");  // starts b, and asks for the volume with its title
    ASSERT_TRUE(was_sent("s_musicvolume;echo;echo;echo;echo \"Playing: b\""));
    line("\"s_musicVolume\" is:\"0.25^7\" default:\"0.25^7\"");
    EXPECT_TRUE(test::wait_until([] { return Mix_VolumeMusic(-1) == 32; }));

    // The pause and the resume reach the library (that a pause is no end of the track is the
    // step's to say, and its tables show it).
    line("]\\pausetrack");
    EXPECT_TRUE(test::wait_until([] { return Mix_PausedMusic() == 1; }));
    line("]\\pausetrack");
    EXPECT_TRUE(test::wait_until([] { return Mix_PausedMusic() == 0 && Mix_PlayingMusic() == 1; }));
}

using test::recorded_output;

// A failure in carrying out one action (here every text for the game) is said and stops nothing:
// the music that the same step decided still plays, and later events are still stepped.
TEST(ShellFailures, AnActionThatFailsLeavesTheLoopGoing) {
    test::temp_dir dir;
    music_output music;
    recorded_output output;
    shell the_shell{menus_with_tracks(dir), music, output};
    std::atomic<int> attempts{0};
    the_shell.connect_game([&](const actions::send&) {
        ++attempts;
        throw std::runtime_error("the game's console is gone");
    });
    post_line(the_shell, "]\\nexttrack");
    EXPECT_TRUE(test::wait_until([] { return Mix_PlayingMusic() == 1; }));
    EXPECT_TRUE(test::wait_until([&] { return attempts == 1; }));  // the title, with its question
    const int before = attempts;
    post_line(the_shell, "]\\musicmode");
    EXPECT_TRUE(test::wait_until([&] { return attempts > before; }));
    the_shell.shut_down();
    EXPECT_EQ(output.count("[DEBUG] the game's console is gone"), 2);
    EXPECT_EQ(output.count("[DEBUG] Mode changed to: shuffle"), 1);
}

// The log device connected after the game's first news was stepped still learns how often to look
// at the log, and then each change of it.
TEST(ShellLog, TheLogDeviceConnectedLateLearnsHowOftenToLook) {
    music_output music;
    recorded_output output;
    shell the_shell{launcher_state{1}, music, output};
    the_shell.deliver(events::engine_line{engine::from_log{engine_log::followed{game_setup{}}}});
    std::mutex mutex;
    std::vector<double> looks;
    the_shell.connect_log([&](double every) {
        std::lock_guard hold(mutex);
        looks.push_back(every);
    });
    EXPECT_TRUE(test::wait_until([&] {
        std::lock_guard hold(mutex);
        return looks == std::vector<double>{LOG_LOOK_IDLE};
    }));
    the_shell.shut_down();
}

// The shell with the music output's own end notices, and what it prints kept.
class TrackEnds : public testing::Test {
protected:
    void start(std::vector<std::string> playlist, std::size_t index) {
        launcher_state state{1};
        state.playlist = std::move(playlist);
        state.playlist_index = index;
        state.current_mode = play_mode::sequential;
        state.mod = game_mod::arena;
        the_shell.emplace(std::move(state), music, output);
        the_shell->connect_game([](const actions::send&) {});
        watching.emplace(music, [this](event e) { the_shell->deliver(std::move(e)); });
    }
    ~TrackEnds() override {
        if (the_shell) the_shell->shut_down();
        watching.reset();
    }
    void line(const std::string& text) { post_line(*the_shell, text); }
    bool printed(const std::string& text, int times) {
        return test::wait_until([&] { return output.count(text) >= times; });
    }

    test::temp_dir dir;
    music_output music;
    recorded_output output;
    std::optional<shell> the_shell;
    std::optional<track_watcher> watching;
};

// A track of 50 ms started in place of a playing one ends, and the next follows: the end comes
// from the decoder, however short the track.
TEST_F(TrackEnds, AShortTrackThatReplacesAPlayingOneEndsAndAdvances) {
    test::write_wav_tone(dir / "long.wav", 30.0);
    test::write_wav_tone(dir / "short.wav", 0.05);
    start({(dir / "long.wav").string(), (dir / "short.wav").string()}, 1);
    line("]\\nexttrack");
    ASSERT_TRUE(printed("[DEBUG] Playing: long at volume 0.5", 1));
    for (int round = 1; round <= 3; ++round) {
        line("]\\nexttrack");  // short, in place of long; at its end, long again
        ASSERT_TRUE(printed("[DEBUG] Playing: long at volume 0.5", round + 1)) << round;
    }
    EXPECT_EQ(output.count("[DEBUG] Playing: short at volume 0.5"), 3);
    EXPECT_EQ(output.count("[DEBUG] Track finished. Advancing to next track."), 3);
}

// Paused, or stopped with the job, a track does not end, however long it rests; resumed, it plays
// to its end, and only then does the next follow.
TEST_F(TrackEnds, APauseAndAStoppedJobAreNoEnd) {
    test::write_wav_tone(dir / "a.wav", 0.5);
    test::write_wav_tone(dir / "b.wav", 0.5);
    start({(dir / "a.wav").string(), (dir / "b.wav").string()}, 1);
    const std::string finished = "[DEBUG] Track finished. Advancing to next track.";

    line("]\\nexttrack");  // a
    ASSERT_TRUE(printed("[DEBUG] Playing: a at volume 0.5", 1));
    line("]\\pausetrack");
    ASSERT_TRUE(test::wait_until([] { return Mix_PausedMusic() == 1; }));
    // Longer than the track: an end would have come by now.
    EXPECT_FALSE(test::wait_until([&] { return output.count(finished) > 0; }, 0.8));
    line("]\\pausetrack");
    ASSERT_TRUE(printed("[DEBUG] Playing: b at volume 0.5", 1));

    the_shell->deliver(events::job_stopped{});
    ASSERT_TRUE(test::wait_until([] { return Mix_PausedMusic() == 1; }));
    EXPECT_FALSE(test::wait_until([&] { return output.count(finished) > 1; }, 0.8));
    the_shell->deliver(events::job_continued{});
    ASSERT_TRUE(printed("[DEBUG] Playing: a at volume 0.5", 2));
    EXPECT_EQ(output.count(finished), 2);
    EXPECT_EQ(output.count("[DEBUG] Playing: b at volume 0.5"), 1);
}

// Files alone in the playlist, each ending by itself: one that is short from end to end plays every
// time; one that ends well before the length it declares is named at its first end and left
// silent. The length is the decoder's own (SDL_mixer's Mix_MusicDuration).
struct cut_case {
    std::string description;
    std::string name;
    std::function<void(const std::filesystem::path&)> make;
    bool cut_short;

    friend void PrintTo(const cut_case& c, std::ostream* out) { *out << c.description; }
};

class CutShort : public TrackEnds, public testing::WithParamInterface<cut_case> {};

TEST_P(CutShort, OnlyAFileShorterThanItDeclaresIsSetAside) {
    const cut_case& c = GetParam();
    const std::string file = (dir / c.name).string();
    c.make(file);
    start({file}, 0);
    line("]\\nexttrack");
    const std::string playing = "[DEBUG] Playing: " + track_stem(file) + " at volume 0.5";
    const auto named = [&] {
        std::vector<std::string> lines = output.all();
        std::erase_if(lines, [&](const std::string& l) { return !l.starts_with("[DEBUG] Cannot play " + file); });
        return lines;
    };
    if (!c.cut_short) {
        EXPECT_TRUE(printed(playing, 5)) << output.count(playing);
        EXPECT_EQ(named(), std::vector<std::string>{});
        return;
    }
    ASSERT_TRUE(printed("[DEBUG] No playable track in the playlist.", 1));
    EXPECT_EQ(output.count(playing), 1);
    ASSERT_EQ(named().size(), 1u);
    EXPECT_TRUE(named()[0].starts_with("[DEBUG] Cannot play " + file + ": it ended after ")) << named()[0];
    EXPECT_TRUE(named()[0].ends_with(" s it declares (it is cut short)")) << named()[0];
}

// A tone of 5 s in pages of 46 ms, and where its pages begin.
std::string ogg_of_small_pages(const std::filesystem::path& path) {
    test::write_ogg(path, {.seconds = 5.0, .comments = {}, .small_pages = true});
    return test::read_file(path);
}
std::vector<std::size_t> pages_of(const std::string& ogg) {
    std::vector<std::size_t> pages;
    for (std::size_t at = ogg.find("OggS"); at != std::string::npos; at = ogg.find("OggS", at + 4))
        pages.push_back(at);
    return pages;
}

// Cut at its end, an OGG declares what it still holds: its last whole page tells its length.
void write_cut_ogg(const std::filesystem::path& path) {
    const std::string whole = ogg_of_small_pages(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, pages_of(whole).at(10));
}

// An OGG whose middle is lost, as a download leaves it that was stopped and resumed at the wrong
// place: its pages from 0.2 s on are zeros up to its last page, which still tells its length.
void write_torn_ogg(const std::filesystem::path& path) {
    std::string bytes = ogg_of_small_pages(path);
    const std::vector<std::size_t> pages = pages_of(bytes);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(pages[8]),
              bytes.begin() + static_cast<std::ptrdiff_t>(pages.back()), '\0');
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file cut at its end: its header still declares the whole of it.
void write_cut_wav(const std::filesystem::path& path) {
    test::write_wav_tone(path, 3.0);
    const std::string whole = test::read_file(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 6);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CutShort,
    testing::Values(
        cut_case{"a valid WAV of 50 ms", "blip.wav", [](const auto& p) { test::write_wav_tone(p, 0.05); }, false},
        cut_case{"a valid MP3 of three frames", "blip.mp3", [](const auto& p) { test::write_mp3_silence(p, 3); },
                 false},
        cut_case{"an OGG cut at its end", "short.ogg", write_cut_ogg, false},
        cut_case{"an MP3 whose header counts 200 frames, cut after 8",
                 "cut.mp3",
                 [](const auto& p) { test::write_mp3_silence(p, 8, 200); },
                 true},
        cut_case{"a WAV cut at its end", "cut.wav", write_cut_wav, true},
        cut_case{"an OGG that lost its middle", "torn.ogg", write_torn_ogg, true}),
    [](const testing::TestParamInfo<cut_case>& info) { return test::case_name(info.param.description); });

// The launcher's step, except on the engine's answer that it knows no "fail": that step throws, as
// a fault in a decision would.
std::vector<action> failing_step(launcher_state& state, const event& e, steady_time now) {
    const auto* line = std::get_if<events::engine_line>(&e);
    if (line != nullptr && line->what == engine_event{engine::unknown_command{"fail"}}) {
        throw std::runtime_error("the step failed");
    }
    return step(state, e, now);
}

// A step that throws is said, and the loop goes on; so does an observer of the music that throws,
// when it is first given the music (a task on the loop) and after each batch.
TEST(ShellFailures, AStepOrAnObserverThatThrowsIsSaidAndTheLoopGoesOn) {
    test::temp_dir dir;
    music_output music;
    recorded_output output;
    shell the_shell{menus_with_tracks(dir), music, output, {}, failing_step};
    std::atomic<int> shown{0};
    the_shell.observe_music([&](const music_snapshot&) {
        ++shown;
        throw std::runtime_error("the desktop is gone");
    });
    post_line(the_shell, "Unknown command fail");
    // The lines after it are stepped: the next track starts, and the next mode is "shuffle".
    post_line(the_shell, "]\\nexttrack");
    post_line(the_shell, "]\\musicmode");
    EXPECT_TRUE(test::wait_until([] { return Mix_PlayingMusic() == 1; }));
    EXPECT_TRUE(test::wait_until([&] { return shown >= 2; }));
    the_shell.shut_down();
    EXPECT_EQ(output.count("[DEBUG] the step failed"), 1);
    EXPECT_EQ(output.count("[DEBUG] Mode changed to: shuffle"), 1);
    EXPECT_GE(output.count("[DEBUG] the desktop is gone"), 2);
}

// What a stand-in step was given, by name, and the event it holds the loop on until the test lets
// it go: the loop's own rules shown without the launcher's decisions.
struct recorded_steps {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> seen;
    bool holding = false;
    bool let_go = false;
};
recorded_steps* recording = nullptr;

// The engine's answer that it knows no command `name` names the event; a report of a folder change
// is "report", the end is "shutdown".
std::string name_of(const event& e) {
    if (const auto* line = std::get_if<events::engine_line>(&e)) {
        if (const auto* unknown = std::get_if<engine::unknown_command>(&line->what))
            return unknown->name;
    }
    if (std::holds_alternative<events::music_folder_changed>(e)) return "report";
    if (std::holds_alternative<events::shutdown>(e)) return "shutdown";
    return "other";
}

std::vector<action> recording_step(launcher_state&, const event& e, steady_time) {
    recorded_steps& r = *recording;
    std::unique_lock hold(r.mutex);
    r.seen.push_back(name_of(e));
    if (r.seen.back() == "hold") {
        r.holding = true;
        r.changed.notify_all();
        r.changed.wait_for(hold, std::chrono::seconds(10), [&] { return r.let_go; });
    }
    return {};
}

class ShellLoop : public testing::Test {
protected:
    ShellLoop() { recording = &steps; }
    ~ShellLoop() override {
        let_go();
        the_shell.shut_down();
        recording = nullptr;
    }
    // The loop is held in the step of "hold", which comes with `more` in one read.
    void hold_loop(const std::vector<std::string>& more = {}) {
        std::vector<std::string> lines{"Unknown command hold"};
        for (const std::string& name : more) lines.push_back("Unknown command " + name);
        the_shell.deliver_lines(lines);
        std::unique_lock hold(steps.mutex);
        ASSERT_TRUE(
            steps.changed.wait_for(hold, std::chrono::seconds(10), [&] { return steps.holding; }));
    }
    void let_go() {
        std::lock_guard hold(steps.mutex);
        steps.let_go = true;
        steps.changed.notify_all();
    }
    std::vector<std::string> seen() {
        std::lock_guard hold(steps.mutex);
        return steps.seen;
    }
    bool seen_count(std::size_t n) {
        return test::wait_until([&] { return seen().size() >= n; });
    }

    recorded_steps steps;
    music_output music;
    shell the_shell{launcher_state{1}, music, process_output(), {}, recording_step};
};

// A read's lines wait for room while MAX_WAITING engine lines are ahead of them, and get it only
// once the loop has stepped those; the lines that are no engine line never count.
TEST_F(ShellLoop, AReadWaitsWhileTheQueueIsFullAndKeepsItsOrder) {
    hold_loop();
    std::vector<std::string> full;
    for (std::size_t i = 0; i < shell::MAX_WAITING; ++i) {
        full.push_back("Unknown command n" + std::to_string(i));
        full.push_back("R_Init: loading shader textures/arena/wall ok");  // dropped by the reader
    }
    the_shell.deliver_lines(full);
    let_go();
    std::vector<std::string> last{"Unknown command last"};
    the_shell.deliver_lines(last);  // returns once there is room: the whole batch has been stepped
    EXPECT_GE(seen().size(), shell::MAX_WAITING + 1);
    ASSERT_TRUE(seen_count(shell::MAX_WAITING + 2));
    const std::vector<std::string> all = seen();
    EXPECT_EQ(all.front(), "hold");
    EXPECT_EQ(all[1], "n0");
    EXPECT_EQ(all[shell::MAX_WAITING], "n" + std::to_string(shell::MAX_WAITING - 1));
    EXPECT_EQ(all.back(), "last");
}

// What an action reports goes ahead of the events waiting, even those of the batch under way.
TEST_F(ShellLoop, AReportIsSteppedAheadOfTheEventsWaiting) {
    hold_loop({"b"});
    std::vector<std::string> later{"Unknown command c"};
    the_shell.deliver_lines(later);
    the_shell.report(events::music_folder_changed{});
    let_go();
    ASSERT_TRUE(seen_count(4));
    EXPECT_EQ(seen(), (std::vector<std::string>{"hold", "report", "b", "c"}));
}

// The end asked while a step is under way waits for it: what was posted before is stepped, then
// the end, and nothing posted after it reaches the step.
TEST_F(ShellLoop, TheEndWhileAStepIsUnderWayStepsWhatCameBeforeItAndNothingAfter) {
    hold_loop({"b"});
    std::vector<std::string> at_end;
    std::thread ending([&] {
        the_shell.shut_down();
        at_end = seen();
    });
    let_go();
    ending.join();
    EXPECT_EQ(at_end, (std::vector<std::string>{"hold", "b", "shutdown"}));
    std::vector<std::string> late{"Unknown command late"};
    the_shell.deliver_lines(late);
    the_shell.deliver(events::music_folder_changed{});
    the_shell.report(events::music_folder_changed{});
    EXPECT_EQ(seen(), at_end);
}

}  // namespace
}  // namespace q3al
