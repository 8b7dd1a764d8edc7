/*
 * Checks how a single console line is turned into an engine event, and that a line counts only
 * when the whole of it is what the engine prints. Two tables feed the same parameterised test: one
 * written by hand, with accepted forms next to near misses, and one generated from engine texts
 * followed by what a player's name brings after it. Each row pairs a line with the exact event,
 * values included, and engine::other is the expected result for everything that must be ignored.
 * Rows are independent of each other, so their order carries no meaning.
 */
#include "core/engine_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace q3al {
namespace {

// The line is given without its line break. The expected event holds its payload too, so a right
// kind with a wrong value, such as a colour code left on a mod name, fails as well.
struct line_case {
    std::string line;
    engine_event expected;
};

// gtest finds this by argument lookup and shows the console line for a failed case, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const line_case& c, std::ostream* out) { *out << c.line; }

class ClassifyEngineLine : public testing::TestWithParam<line_case> {};

TEST_P(ClassifyEngineLine, OnlyWholeEngineLinesCount) {
    // EXPECT_TRUE on == asks no more of the events than equality. A failure therefore names the
    // line but not the event that came out.
    EXPECT_TRUE(classify_engine_line(GetParam().line) == GetParam().expected);
}

using engine::answer;

// Taking the news by value lets a row pass a bare alternative, such as socket_opened{27961}, which
// converts on the way in and is then moved into the event.
engine_event log_line(engine_log::news news) { return engine::from_log{std::move(news)}; }

// Only the last ^7 of a value is the engine's: "The ^1Long^7 Arena^7" gives "The ^1Long^7 Arena",
// and a value without it is taken as it is. The volume's name matches in either case, but "Loading
// DLL file" and "]\MusicMode" do not. A search path directory gives its last part, with or without
// a closing slash, while a pk3 gives an empty name and true. With no name generator gtest numbers
// the rows, so one added in the middle shifts the numbers after it.
INSTANTIATE_TEST_SUITE_P(
    EngineLines, ClassifyEngineLine,
    testing::Values(
        line_case{"Loading vm file vm/ui.qvm...", engine::interface_loaded{}},
        line_case{"Loading dll file ui.", engine::interface_loaded{}},
        line_case{"Loading vm file vm/cgame.qvm...", engine::game_code_loading{}},
        line_case{"Loading dll file cgame.", engine::game_code_loading{}},
        line_case{"Com_TouchMemory: 0 msec", engine::map_loaded{}},
        line_case{"Com_TouchMemory: 1234 msec", engine::map_loaded{}},
        // The answers as ioquake3 and Quake3e print them, and as the classic engine does.
        line_case{"\"fs_game\" is:\"arena^7\" default:\"^7\"", answer(question_kind::mod, "arena")},
        line_case{"\"fs_game\" is:\"^7\" default:\"^7\"", answer(question_kind::mod, "")},
        line_case{"\"s_musicvolume\" is:\"0.25^7\", the default",
                  answer(question_kind::volume, "0.25")},
        line_case{"\"s_musicVolume\" is:\"0.5^7\" default:\"0.25^7\"",
                  answer(question_kind::volume, "0.5")},
        line_case{"\"arena0\" is:\"The Bunker^7\", the default",
                  answer(question_kind::arena, "The Bunker")},
        line_case{"\"arena0\" is:\"The ^1Long^7 Arena^7\" default:\"^7\"",
                  answer(question_kind::arena, "The ^1Long^7 Arena")},
        line_case{"\"arena0\" is:\"Theatre^7\"",
                  answer(question_kind::arena, "Theatre")},  // read-only
        line_case{"\"arena0\" is:\"Theatre\"", answer(question_kind::arena, "Theatre")},
        line_case{"mapname                 oa_dm1", answer(question_kind::status, "oa_dm1")},
        line_case{"mapname ra3map11", answer(question_kind::status, "ra3map11")},
        line_case{"Unknown command arena0", engine::unknown_command{"arena0"}},
        line_case{"Unknown command \"arena0\"", engine::unknown_command{"arena0"}},
        line_case{"Unknown command \"arena0^7\"", engine::unknown_command{"arena0"}},
        line_case{"Not connected to a server.", engine::not_connected{}},
        line_case{"]\\nexttrack", engine::key_line{music_key::next}},
        line_case{"]\\prevtrack", engine::key_line{music_key::previous}},
        line_case{"]\\pausetrack", engine::key_line{music_key::pause}},
        line_case{"]\\musicmode", engine::key_line{music_key::mode}},
        line_case{"]\\showvars", engine::state_echo_request{}},
        // What an engine followed through its log (Windows) needs besides.
        line_case{"We are looking in the current search path:",
                  log_line(engine_log::search_path_listed{})},
        line_case{"Current search path:", log_line(engine_log::search_path_listed{})},
        line_case{"C:\\users\\me\\AppData\\Roaming\\Quake3\\arena",
                  log_line(engine_log::search_path_entry{"arena"})},
        line_case{"/home/me/.q3a/baseoa/", log_line(engine_log::search_path_entry{"baseoa"})},
        line_case{"Z:\\game\\baseoa\\pak0.pk3 (1042 files)",
                  log_line(engine_log::search_path_entry{"", true})},
        line_case{"----- FS_Startup -----", log_line(engine_log::file_system_start{})},
        line_case{"------ Server Initialization ------", log_line(engine_log::server_start{})},
        line_case{"Opening IP socket: 0.0.0.0:27961", log_line(engine_log::socket_opened{27961})},
        line_case{"ra3.example resolved to 192.0.2.7:27963",
                  log_line(engine_log::server_resolved{server_address{"192.0.2.7", 27963}})},
        line_case{"localhost resolved to loopback",
                  log_line(engine_log::server_resolved{std::nullopt, true})},
        line_case{"ra3.example resolved to [2001:db8::7]:27960",
                  log_line(engine_log::server_resolved{})},
        line_case{"Opening IP socket: 0.0.0.0:x", engine::other{}},
        line_case{"Name^7: ^2resolved to 192.0.2.7:27963", engine::other{}},
        line_case{"x resolved to 192.0.2.7:27963 now", engine::other{}},
        line_case{" resolved to 192.0.2.7", engine::other{}},
        line_case{"C: drive", engine::other{}},
        // More or less than the engine prints.
        line_case{"Loading vm file vm/ui.qvm... again", engine::other{}},
        line_case{"Loading DLL file ui.", engine::other{}},
        line_case{"Com_TouchMemory:", engine::other{}},
        line_case{"Com_TouchMemory: msec", engine::other{}},
        line_case{"Com_TouchMemory: 12 msec!", engine::other{}},
        line_case{"Com_TouchMemory: -1 msec", engine::other{}},
        line_case{"\"fs_game\" is:\"arena^7\"] default:\"^7\"]", engine::other{}},
        line_case{"\"fs_game\" is: \"arena^7\"", engine::other{}},
        line_case{"\"fs_game\" is:\"arena^7\" default:\"^7\" latched", engine::other{}},
        line_case{"\"fs_game\" is:\"arena", engine::other{}},
        line_case{"x \"arena0\" is:\"Arena Number 1^7\"", engine::other{}},
        line_case{"\"sv_hostname\" is:\"arena^7\"", engine::other{}},
        line_case{"mapname", engine::other{}}, line_case{"mapnames oa_dm1", engine::other{}},
        line_case{"mapname oa_dm1 again", engine::other{}},
        line_case{"Unknown command arena0 now", engine::other{}},
        line_case{"Unknown command ", engine::other{}},
        line_case{"Not connected to a server. Really.", engine::other{}},
        line_case{"]\\MusicMode", engine::other{}}));

// A player's name is printed at the start of a line: on connect, "<name>^7 connected", and in
// chat, "<name>^7: text". A name that begins with an engine text makes no engine line.
std::vector<line_case> player_names() {
    // Answers stand here both with and without their default, and mapname both padded and with one
    // space, because each form ends differently and the player's text then follows at a different
    // point of the match.
    const std::vector<std::string> engine_texts = {
        "Loading vm file vm/ui.qvm...",
        "Loading dll file ui.",
        "Loading vm file vm/cgame.qvm...",
        "Loading dll file cgame.",
        "Com_TouchMemory: 0 msec",
        "\"fs_game\" is:\"arena^7\" default:\"^7\"",
        "\"fs_game\" is:\"arena^7\"",
        "\"s_musicVolume\" is:\"1^7\", the default",
        "\"arena0\" is:\"The Bunker^7\", the default",
        "\"arena0\" is:\"Arena Number 1^7\"",
        "mapname                 oa_dm1",
        "mapname oa_dm1",
        "Unknown command arena0",
        "Unknown command \"arena0^7\"",
        "Not connected to a server.",
    };
    // Three lines for each of the 15 texts, 45 cases in all.
    std::vector<line_case> cases;
    for (const std::string& name : engine_texts) {
        // "Com_TouchMemory: 0 msec^7 connected" matches up to its unit, and only the rest of the
        // line tells it from a map load.
        cases.push_back({name + "^7 connected", engine::other{}});
        cases.push_back({name + "^7: ^2hello", engine::other{}});
        // A message without visible text ends in a colour code. Taking that code off must not turn
        // the line into an engine line: the colon still stands after the name.
        cases.push_back({name + "^7: ^2", engine::other{}});
    }
    return cases;
}

// A second set of rows for the same test, kept apart by its prefix. gtest counts from 0 and each
// text fills three places, so case 13 is 4 * 3 + 1: the fifth text, Com_TouchMemory, in its
// "hello" form.
INSTANTIATE_TEST_SUITE_P(PlayerNames, ClassifyEngineLine, testing::ValuesIn(player_names()));

}  // namespace
}  // namespace q3al
