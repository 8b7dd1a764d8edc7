// What the launcher types at each moment: one console line, its commands joined by ";", in the form
// each engine takes it. The commands a line holds are those the engine's command buffer runs: a
// title stays the argument of its "echo", whatever it holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/console_reader.h"
#include "core/console_commands.h"
#include "core/key_bindings.h"
#include "core/log_following.h"
#include "engine_log/log_console.h"
#include "harness/console_lines.h"
#include "harness/step_driver.h"

namespace q3al {
namespace {

using namespace test::lines;
using test::step_driver;

constexpr const char* VOLUME = "\"s_musicvolume\" is:\"0.25^7\", the default";

// One line the launcher sends, and the commands the engine runs from it.
struct sent_line {
    std::string line;
    std::vector<std::string> commands;
};

struct moment_case {
    std::string name;
    std::function<void(step_driver&)> before;  // what leads up to the moment
    std::function<void(step_driver&)> moment;  // the moment, and the time its texts take to go out
    std::vector<sent_line> sent;
};

void PrintTo(const moment_case& c, std::ostream* out) { *out << c.name; }

// In the menus of the arena mod, with the game's volume known.
void in_the_menus(step_driver& d) {
    d.lines({UI});
    d.advance(0.5);
    d.lines({MOD});
    d.advance(0.6);
    d.lines({VOLUME});
    d.settle();
}

// A key starts the track `title` (a file of that name), in the menus.
moment_case title_case(const std::string& name, const std::string& title,
                       const std::string& shown) {
    return {name,
            [title](step_driver& d) {
                d.use_playlist({"/music/first.ogg", "/music/" + title + ".ogg"});
                d.state.current_mode = play_mode::sequential;
                in_the_menus(d);
            },
            [](step_driver& d) {
                d.line("]\\nexttrack");
                d.advance(0.5);
            },
            {{"s_musicvolume;echo;echo;echo;echo \"Playing: " + shown + "\"",
              {"s_musicvolume", "echo", "echo", "echo", "echo \"Playing: " + shown + "\""}}}};
}

const std::vector<moment_case> CASES = {
    {"the interface loads: the mod is asked",
     [](step_driver&) {},
     [](step_driver& d) {
         d.line(UI);
         d.advance(0.5);
     },
     {{"fs_game", {"fs_game"}}}},
    {"the mod becomes active: the volume is asked, then the keys are bound in one line",
     [](step_driver& d) {
         d.line(UI);
         d.advance(0.5);
     },
     [](step_driver& d) {
         d.line(MOD);
         d.advance(0.6);
     },
     {{"s_musicVolume", {"s_musicVolume"}},
      {KEY_BINDINGS,
       {"bind [ echo ]\\prevtrack", "bind ] echo ]\\nexttrack", "bind \\ echo ]\\musicmode",
        "bind ' echo ]\\pausetrack"}}}},
    // "+map NAME": the map has loaded before the mod's answer; the volume and the arena are asked
    // at the same moment, in one line.
    {"a map named on the command line: the volume and the arena in one line",
     [](step_driver& d) {
         d.lines({UI});
         d.advance(0.5);
         d.lines({UI, CGAME, LOADED});
     },
     [](step_driver& d) {
         d.line(MOD);
         d.advance(0.6);
     },
     {{"s_musicVolume;arena0", {"s_musicVolume", "arena0"}},
      {KEY_BINDINGS,
       {"bind [ echo ]\\prevtrack", "bind ] echo ]\\nexttrack", "bind \\ echo ]\\musicmode",
        "bind ' echo ]\\pausetrack"}}}},
    title_case("a title", "Arena Anthem", "Arena Anthem"),
    title_case("a title with a semicolon", "Intro; quit", "Intro; quit"),
    title_case("a title with quotes", "say \"hi\"; quit", "say 'hi'; quit"),
    title_case("a title with a backslash", "AC\\DC \\", "AC\\DC \\"),
    {"\\showvars: the state in one line",
     [](step_driver&) {},
     [](step_driver& d) {
         d.line("]\\showvars");
         d.advance(0.2);
     },
     {{"echo is_ra3 = False;echo is_in_map = False;echo is_ra3_map = False",
       {"echo is_ra3 = False", "echo is_in_map = False", "echo is_ra3_map = False"}}}},
    {"the mode key",
     in_the_menus,
     [](step_driver& d) {
         d.line("]\\musicmode");
         d.advance(0.2);
     },
     {{"echo _musicmode loop", {"echo _musicmode loop"}}}},
};

class MomentLines : public testing::TestWithParam<moment_case> {};

TEST_P(MomentLines, OneLineEachInTheFormOfEachEngine) {
    const moment_case& c = GetParam();
    step_driver d;
    d.state.playlist_path = d.state.ra3_maps_path = d.state.arena0_bl_path = "/nonexistent";
    c.before(d);
    d.clear();
    c.moment(d);

    std::vector<std::string> lines;
    for (const sent_line& s : c.sent) lines.push_back(s.line);
    ASSERT_EQ(d.sent, lines);

    console_dialect ioquake3;
    ioquake3.saw_prompt(console_prompt::tty);
    const console_dialect quake3e;
    for (const sent_line& s : c.sent) {
        SCOPED_TRACE(s.line);
        std::vector<std::string> commands;
        for (std::string_view command : split_commands(s.line)) commands.emplace_back(command);
        EXPECT_EQ(commands, s.commands);

        // ioquake3's terminal console takes a line beginning with a backslash as commands, which
        // it otherwise sends as chat on a map; Quake3e's takes the line as it is.
        EXPECT_EQ(ioquake3.command_text(s.line), "\\" + s.line);
        EXPECT_EQ(quake3e.command_text(s.line), s.line);
    }

    // The Windows engine reads nothing typed: at the same moment nothing is sent, and the lines'
    // "echo" commands are written into the file the keys run, one a line, as a config file holds
    // them.
    step_driver windows;
    windows.state.playlist_path = windows.state.ra3_maps_path = windows.state.arena0_bl_path =
        "/nonexistent";
    windows.deliver(events::engine_line{
        engine::from_log{engine_log::followed{read_game_setup({"+set", "fs_game", "arena"})}}});
    c.before(windows);
    windows.clear();
    c.moment(windows);
    EXPECT_TRUE(windows.sent.empty());
    std::string echoes;
    for (const sent_line& s : c.sent) {
        for (const std::string& command : s.commands) {
            if (command.starts_with("echo")) echoes += command + "\n";
        }
    }
    std::string written;
    for (const action& a : windows.log_actions) {
        if (const auto* write = std::get_if<actions::write_file>(&a);
            write != nullptr && write->path.ends_with(MESSAGE_CONFIG)) {
            written += write->content.substr(write->content.find('\n') + 1);
        }
    }
    EXPECT_EQ(written, echoes);
}

INSTANTIATE_TEST_SUITE_P(Table, MomentLines, testing::ValuesIn(CASES),
                         [](const auto& info) { return test::case_name(info.param.name); });

}  // namespace
}  // namespace q3al
