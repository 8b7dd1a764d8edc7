// What each music key would show if pressed now is what its press then shows: the title of the
// track it starts, the mode it changes to, or the refusal. On Windows these are the keys' files,
// written before the press.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console_commands.h"
#include "core/key_messages.h"
#include "core/player.h"
#include "harness/step_driver.h"

namespace q3al {
namespace {

constexpr const char* REFUSAL = "echo Music controls only available for RA3 maps.";

struct press_case {
    std::string name;
    play_mode mode;
    std::string line;  // the key's line
    std::string key_messages::*message;
    bool bad_entry = false;  // "/music/b.ogg" has failed before
};

void PrintTo(const press_case& c, std::ostream* out) { *out << c.name; }

class KeyMessages : public testing::TestWithParam<press_case> {
  protected:
    KeyMessages() {
        driver.use_playlist({"/music/a.ogg", "/music/b.ogg", "/music/c.ogg", "/music/d.ogg"});
        driver.state.mod = game_mod::arena;  // in the menus of the arena mod
    }
    // The announcement the last press sent, or the mode it sent: its "echo" commands, which are
    // what a game reading no typed commands shows from the key's file (the volume question that
    // goes with a title is asked there by the key itself).
    std::string shown() const {
        for (auto text = driver.sent.rbegin(); text != driver.sent.rend(); ++text) {
            if (text->find("Playing: ") != std::string::npos || text->starts_with("echo _musicmode") ||
                *text == REFUSAL) {
                std::vector<std::string> echoes;
                for (std::string_view command : split_commands(*text)) {
                    if (command.starts_with("echo")) echoes.emplace_back(command);
                }
                return join_commands(echoes);
            }
        }
        return {};
    }

    test::step_driver driver;
};

TEST_P(KeyMessages, APressShowsWhatItsKeyShowedBefore) {
    const press_case& c = GetParam();
    driver.state.current_mode = c.mode;
    if (c.bad_entry) driver.tracks.erase("/music/b.ogg");
    driver.deliver(events::media_control{media_command::play});  // "a" plays
    driver.settle();
    if (c.bad_entry) {
        // "b" fails once, and is passed over from then on.
        driver.line("]\\nexttrack");
        driver.settle();
        driver.line("]\\prevtrack");
        driver.settle();
    }
    for (int press = 0; press < 3; ++press) {
        const std::string expected = messages_of_keys(driver.state).*c.message;
        ASSERT_FALSE(expected.empty());
        driver.clear();
        driver.line(c.line);
        driver.settle();
        EXPECT_EQ(shown(), expected) << "press " << press;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyMessages,
    testing::Values(press_case{"next, sequential", play_mode::sequential, "]\\nexttrack", &key_messages::next},
                    press_case{"previous, sequential", play_mode::sequential, "]\\prevtrack", &key_messages::previous},
                    press_case{"next, shuffle", play_mode::shuffle, "]\\nexttrack", &key_messages::next},
                    press_case{"previous, shuffle", play_mode::shuffle, "]\\prevtrack", &key_messages::previous},
                    press_case{"next, loop", play_mode::loop, "]\\nexttrack", &key_messages::next},
                    press_case{"next past a file that failed", play_mode::sequential, "]\\nexttrack",
                               &key_messages::next, true},
                    press_case{"previous past a file that failed", play_mode::sequential, "]\\prevtrack",
                               &key_messages::previous, true},
                    press_case{"the mode", play_mode::shuffle, "]\\musicmode", &key_messages::mode}),
    [](const auto& info) { return test::case_name(info.param.name); });

// On a map that is no arena every key shows the refusal, which is what its press shows; under
// another mod the keys show nothing.
TEST(KeyMessagesGate, RefusedKeysShowTheRefusal) {
    test::step_driver driver;
    driver.use_playlist({"/music/a.ogg"});
    driver.state.mod = game_mod::arena;
    driver.state.map = map_load{map_verdict::other};
    const key_messages refused{REFUSAL, REFUSAL, REFUSAL, REFUSAL};
    EXPECT_EQ(messages_of_keys(driver.state), refused);
    driver.line("]\\nexttrack");
    driver.settle();
    EXPECT_EQ(driver.count_sent(REFUSAL), 1);
    driver.state.mod = game_mod::other;
    EXPECT_EQ(messages_of_keys(driver.state), key_messages{});
}

// The pause key names the track it pauses, then the one it resumes.
TEST(KeyMessagesGate, ThePauseKeyNamesItsTrack) {
    test::step_driver driver;
    driver.use_playlist({"/music/a.ogg"});
    driver.state.mod = game_mod::arena;
    driver.deliver(events::media_control{media_command::play});
    EXPECT_EQ(messages_of_keys(driver.state).pause, "echo \"Paused: a\"");
    driver.line("]\\pausetrack");
    EXPECT_EQ(messages_of_keys(driver.state).pause, "echo;echo;echo;echo \"Playing: a\"");
}

}  // namespace
}  // namespace q3al
