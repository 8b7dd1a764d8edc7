// Ctrl+Z stops the game with the launcher and the music pauses with them; "fg" or "bg" resumes
// only what that stop paused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/player.h"
#include "harness/step_driver.h"

namespace q3al {
namespace {

struct job_case {
    std::string name;
    std::function<void(test::step_driver&)> before;   // the music before Ctrl+Z
    std::function<void(test::step_driver&)> between;  // what happens before the job goes on
    std::vector<std::string> music;  // what the music output is asked from Ctrl+Z on
    music_status after;
};

void nothing(test::step_driver&) {}
void playing(test::step_driver& d) { d.deliver(events::media_control{media_command::play}); }
void paused_by_the_player(test::step_driver& d) {
    playing(d);
    d.line("]\\pausetrack");
}

class JobControl : public testing::TestWithParam<job_case> {};

TEST_P(JobControl, TheMusicPausesWithTheJobAndResumesOnlyWhatItPaused) {
    const job_case& c = GetParam();
    test::step_driver driver;
    driver.use_playlist({"/music/a.mp3", "/music/b.mp3"});
    driver.state.current_mode = play_mode::sequential;
    driver.state.mod = game_mod::arena;  // in the menus, where the controls act
    c.before(driver);
    driver.clear();
    driver.deliver(events::job_stopped{});
    c.between(driver);
    driver.deliver(events::job_continued{});
    EXPECT_EQ(driver.music, c.music);
    EXPECT_EQ(driver.state.status(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JobControl,
    testing::Values(
        job_case{"playing", playing, nothing, {"pause", "resume"}, music_status::playing},
        job_case{"paused_by_the_player", paused_by_the_player, nothing, {}, music_status::paused},
        job_case{"silent", nothing, nothing, {}, music_status::stopped},
        job_case{"the_player_resumed_it_meanwhile",
                 playing,
                 [](test::step_driver& d) { d.line("]\\pausetrack"); },
                 {"pause", "resume"},
                 music_status::playing},
        job_case{
            "stopped_meanwhile",
            playing,
            [](test::step_driver& d) { d.deliver(events::media_control{media_command::stop}); },
            {"pause", "stop"},
            music_status::stopped},
        // A continuation without a stop (a "kill -CONT" from outside) changes nothing.
        job_case{"continued_twice",
                 playing,
                 [](test::step_driver& d) { d.deliver(events::job_continued{}); },
                 {"pause", "resume"},
                 music_status::playing}),
    [](const testing::TestParamInfo<job_case>& info) { return info.param.name; });

}  // namespace
}  // namespace q3al
