// What the output buffer keeps when the terminal does not take its output: a table of lines
// printed, writes, and what the terminal then shows.
#include "support/output_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace q3al {
namespace {

// The script: "E" prints an echo, "O" one of the launcher's own lines, "W" lets the terminal take
// everything waiting.
struct drop_case {
    std::string name;
    output_limits limits;
    std::string script;
    std::string shown;  // what reached the terminal, after a last "W"
};

std::string echo_line(int n) { return "[GAME] e" + std::to_string(n); }
std::string own_line(int n) { return "[DEBUG] " + std::to_string(n); }

class OutputQueue : public testing::TestWithParam<drop_case> {};

TEST_P(OutputQueue, KeepsTheLaunchersOwnLinesBeforeEchoes) {
    const drop_case& c = GetParam();
    output_queue queue(c.limits);
    std::string shown;
    const auto write_all = [&] {
        // Small takes: a batch never passes the notice of a gap by more than it must.
        for (output_batch batch = queue.take(16); !batch.empty(); batch = queue.take(16)) {
            shown += batch.terminal;
            queue.written(batch);
        }
    };
    int echoes = 0, own = 0;
    for (const char step : c.script) {
        if (step == 'E') queue.push(echo_line(++echoes), false);
        if (step == 'O') queue.push(own_line(++own), false);
        if (step == 'W') write_all();
    }
    write_all();
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(queue.empty());
}

std::string lines(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) out += text + "\n";
    return out;
}

// Lines are 10 bytes with their line end ("[GAME] e1\n", "[DEBUG] 1\n").
INSTANTIATE_TEST_SUITE_P(
    Drops, OutputQueue,
    testing::Values(drop_case{"room_for_all",
                              {100, 100},
                              "EOEO",
                              lines({"[GAME] e1", "[DEBUG] 1", "[GAME] e2", "[DEBUG] 2"})},
                    drop_case{"echoes_beyond_their_share_go_own_lines_stay",
                              {20, 40},
                              "EEEOO",
                              lines({"[GAME] e1", "[GAME] e2", dropped_notice(1, 0), "[DEBUG] 1",
                                     "[DEBUG] 2"})},
                    drop_case{"own_lines_go_only_when_everything_is_full",
                              {20, 30},
                              "EEOOE",
                              lines({"[GAME] e1", "[GAME] e2", "[DEBUG] 1", dropped_notice(1, 1)})},
                    drop_case{"the_notice_stands_where_the_lines_went",
                              {10, 30},
                              "EEEOWEO",
                              lines({"[GAME] e1", dropped_notice(2, 0), "[DEBUG] 1", "[GAME] e4",
                                     "[DEBUG] 2"})},
                    drop_case{"written_lines_free_their_room",
                              {10, 10},
                              "EWEWOWE",
                              lines({"[GAME] e1", "[GAME] e2", "[DEBUG] 1", "[GAME] e3"})},
                    drop_case{"a_gap_with_no_line_after_it_is_still_told",
                              {10, 10},
                              "EEO",
                              lines({"[GAME] e1", dropped_notice(1, 1)})}),
    [](const testing::TestParamInfo<drop_case>& info) { return info.param.name; });

TEST(OutputQueue, TellsEchoesFromOwnLines) {
    EXPECT_EQ(kind_of("[GAME] x"), line_kind::echo);
    EXPECT_EQ(kind_of("[GAME RAW] 'x'"), line_kind::echo);
    EXPECT_EQ(kind_of("[DEBUG] RA3 map detected. Advancing track."), line_kind::own);
    EXPECT_EQ(kind_of("Exiting..."), line_kind::own);
    EXPECT_EQ(kind_of("[GAME]x"), line_kind::own);
}

// The log of the start gets the lines printed while it was open, and closes in its place.
TEST(OutputQueue, TheStartLogClosesAfterItsLines) {
    output_queue queue({100, 100});
    queue.push("[DEBUG] a", true);
    queue.close_start_log();
    queue.push("[DEBUG] b", false);
    output_batch first = queue.take(1000);
    EXPECT_EQ(first.terminal, "[DEBUG] a\n");
    EXPECT_EQ(first.start_log, "[DEBUG] a\n");
    EXPECT_TRUE(first.closes_start_log);
    queue.written(first);
    output_batch second = queue.take(1000);
    EXPECT_EQ(second.terminal, "[DEBUG] b\n");
    EXPECT_EQ(second.start_log, "");
}

}  // namespace
}  // namespace q3al
