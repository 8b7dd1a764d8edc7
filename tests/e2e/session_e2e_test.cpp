// A whole session as a player lives it, with the real launcher and the simulated engine, against
// both kinds of console: the classic "]" one and the "tty]" one of ioquake3-based clients.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "harness/launcher_session.h"
#include "harness/tones.h"
#include "harness/wait.h"

namespace q3al {
namespace {

using test::game_folder;
using test::launcher_session;

constexpr const char* REFUSAL = "echo Music controls only available for RA3 maps.";
// The four key bindings, in one console line.
constexpr const char* BINDINGS =
    "bind [ echo ]\\prevtrack;bind ] echo ]\\nexttrack;bind \\ echo ]\\musicmode;bind ' echo ]\\pausetrack";

class Session : public testing::TestWithParam<std::string> {
protected:
    Session() {
        folder.control("mode " + GetParam());
        for (const char* name : {"a", "b", "c"}) {
            test::write_wav_tone(folder.dir() / "arena/music" / (std::string(name) + ".wav"), 60.0);
        }
        folder.dir().write("arena/music/playlist.txt", "a.wav\nb.wav\nc.wav\n");
        folder.dir().write("arena/music/ra3_maps.txt", "RA3MAP_OVERRIDE\n");
        folder.dir().write("arena/music/arena0_bl.txt", "the bunker\n");
    }

    // A console line as the launcher writes it to this console: the ioquake3 client needs a "\"
    // in front to run it instead of sending it as chat.
    std::string sent(const std::string& text) const { return GetParam() == "ioq3" ? "\\" + text : text; }
    int count(const std::string& text) const { return folder.count_received(sent(text)); }
    // How often the keys were bound.
    int bindings() const { return count(BINDINGS); }
    bool bound() const {
        return test::wait_until([&] { return bindings() >= 1; });
    }
    // How often a title's line was received: three empty echoes and the title, after the track's
    // volume question when a key or a map started it.
    int titles(const std::string& title) const {
        const std::string line = "echo;echo;echo;echo \"Playing: " + title + "\"";
        return count(line) + count("s_musicvolume;" + line) + count("s_musicVolume;" + line);
    }
    bool received(const std::string& text, int times = 1) const {
        return test::wait_until([&] { return count(text) >= times; });
    }
    // How many lines received asked for the music volume, alone or with other commands.
    int volume_questions() const {
        int questions = 0;
        for (std::string line : folder.received()) {
            for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            line = ";" + line.substr(line.starts_with('\\') ? 1 : 0) + ";";
            questions += line.find(";s_musicvolume;") != std::string::npos;
        }
        return questions;
    }
    int lines(const std::string& text) { return launcher->count_output(text); }
    bool printed(const std::string& text, int times = 1) {
        return test::wait_until([&] { return lines(text) >= times; });
    }

    // The launcher answers a typed "\showvars" with its flags; lines are handled in order, so the
    // answer also shows that every line before it has been handled. Returns "is_ra3 is_in_map
    // is_ra3_map" as the game printed them.
    std::string flags() {
        const auto before = flag_answers();
        folder.control("print ]\\\\showvars");
        std::string result;
        test::wait_until([&] {
            for (const auto& [values, times] : flag_answers()) {
                if (times > before.at(values)) result = values;
            }
            return !result.empty();
        });
        return result;
    }
    std::map<std::string, int> flag_answers() const {
        std::map<std::string, int> answers;
        for (const char* ra3 : {"True", "False"}) {
            for (const char* in_map : {"True", "False"}) {
                for (const char* ra3_map : {"True", "False"}) {
                    answers[std::string(ra3) + " " + in_map + " " + ra3_map] =
                        count(std::string("echo is_ra3 = ") + ra3 + ";echo is_in_map = " + in_map +
                              ";echo is_ra3_map = " + ra3_map);
                }
            }
        }
        return answers;
    }

    game_folder folder;
    std::unique_ptr<launcher_session> launcher;
};

TEST_P(Session, FollowsTheGameFromTheMenusThroughEveryKindOfMap) {
    folder.control("set fs_game baseq3\nui");
    launcher = std::make_unique<launcher_session>(folder, std::vector<std::string>{"--debug", "+set", "fs_game", "baseq3"});

    // In the menus of the base game: the mod is asked for, and nothing else happens.
    ASSERT_TRUE(received("fs_game"));
    EXPECT_EQ(flags(), "False False False");
    EXPECT_EQ(lines("[DEBUG] Active mod"), 0);

    // The arena mod: music after about a second, the four keys, the volume asked for.
    folder.control("set fs_game arena\nui");
    ASSERT_TRUE(printed("[DEBUG] Active mod is Rocket Arena 3 - enabling music playback"));
    ASSERT_TRUE(bound());
    ASSERT_TRUE(received("s_musicVolume"));
    ASSERT_TRUE(printed("[DEBUG] Set music volume to 0.25 by game client."));
    ASSERT_TRUE(printed("[DEBUG] Playing: "));
    EXPECT_TRUE(printed(" at volume 0.25"));
    ASSERT_TRUE(test::wait_until([&] { return titles("a") + titles("b") + titles("c") == 1; }));

    // An arena map: the next track.
    int plays = lines("[DEBUG] Playing: ");
    folder.control("map ra3map1 Cold War");
    ASSERT_TRUE(printed("[DEBUG] RA3 map detected. Advancing track."));
    ASSERT_TRUE(printed("[DEBUG] Playing: ", plays + 1));
    EXPECT_EQ(flags(), "True True True");

    // The same arena again changes nothing, also with the menus loaded in between (as the
    // ioquake3 client does on every map load): the music goes on and the keys still work.
    plays = lines("[DEBUG] Playing: ");
    folder.control("map ra3map1 Cold War");
    ASSERT_TRUE(received("arena0", 2));
    EXPECT_EQ(flags(), "True True True");
    EXPECT_EQ(lines("[DEBUG] Playing: "), plays);
    EXPECT_EQ(lines("RA3 map detected"), 1);

    // A blacklisted arena stops the music and refuses the keys.
    folder.control("map ra3map2 The Bunker");
    ASSERT_TRUE(printed("[DEBUG] RA3 Arena found on blacklist - disabling music."));
    plays = lines("[DEBUG] Playing: ");
    folder.control("key ]");
    ASSERT_TRUE(received(REFUSAL));
    EXPECT_EQ(flags(), "True True False");
    EXPECT_EQ(lines("[DEBUG] Playing: "), plays);

    // A map without an arena that the override list names plays; one that it does not name stops.
    folder.control("map RA3MAP_OVERRIDE Arena Number 1");
    ASSERT_TRUE(printed("[DEBUG] Not an RA3 map. Checking for override."));
    ASSERT_TRUE(printed("[DEBUG] Found override for: ra3map_override. Advancing track."));
    ASSERT_TRUE(printed("[DEBUG] Playing: ", plays + 1));
    folder.control("map q3dm17 Arena Number 1");
    ASSERT_TRUE(printed("[DEBUG] Unknown map: q3dm17. Stopping playback."));
    folder.control("key [");
    ASSERT_TRUE(received(REFUSAL, 2));

    // The override list is read afresh: listed now, the same map plays.
    folder.dir().write("arena/music/ra3_maps.txt", "ra3map_override\nQ3DM17\n");
    plays = lines("[DEBUG] Playing: ");
    folder.control("map q3dm17 Arena Number 1");
    ASSERT_TRUE(printed("[DEBUG] Found override for: q3dm17. Advancing track."));
    ASSERT_TRUE(printed("[DEBUG] Playing: ", plays + 1));

    // The keys on an arena map, and the volume following the game.
    folder.control("map ra3map3 Other Arena");
    ASSERT_TRUE(printed("RA3 map detected", 2));
    plays = lines("[DEBUG] Playing: ");
    folder.control("set s_musicVolume 0.8\nkey ]");
    ASSERT_TRUE(printed("[DEBUG] Playing: ", plays + 1));
    ASSERT_TRUE(printed("[DEBUG] Set music volume to 0.8 by game client."));
    folder.control("key \\");
    ASSERT_TRUE(printed("[DEBUG] Mode changed to: loop"));
    ASSERT_TRUE(received("echo _musicmode loop"));
    folder.control("key [");
    ASSERT_TRUE(printed("[DEBUG] Playing: ", plays + 2));
    // The pause asks for the volume: at once, or with the title still on its way.
    const int volume_queries = volume_questions();
    folder.control("key '");
    ASSERT_TRUE(test::wait_until([&] { return volume_questions() == volume_queries + 1; }));
    EXPECT_EQ(flags(), "True True True");

    // The keys were bound once, when the mod became active, however often the interface loaded.
    EXPECT_EQ(bindings(), 1);

    // Back to the base game: the music stops and the keys are ignored.
    folder.control("set fs_game baseq3\nui");
    ASSERT_TRUE(test::wait_until([&] { return flags() == "False False False"; }));
    plays = lines("[DEBUG] Playing: ");
    const int refusals = count(REFUSAL);
    folder.control("key ]");
    EXPECT_EQ(flags(), "False False False");
    EXPECT_EQ(count(REFUSAL), refusals);
    EXPECT_EQ(lines("[DEBUG] Playing: "), plays);

    folder.control("exit 0");
    EXPECT_EQ(launcher->wait_exit(), 0);
    if (HasFailure()) std::cerr << launcher->output() << test::read_file(folder.dir() / "sim-received.txt");
}

// "+map NAME" on the command line: the engine loads the map before it answers the launcher's
// first question, and the map is followed once the answer names the arena mod. Music starts only
// on an arena that is not blacklisted, or on a map the override list names, and never for a
// moment anywhere else.
TEST_P(Session, AMapNamedOnTheCommandLineIsFollowed) {
    struct map_case {
        std::string map, arena;
        std::string outcome;  // the line that classifies the map
        bool plays;
        std::string mod_setting = "fs_game";  // the engine takes setting names in any case
    };
    const std::vector<map_case> cases = {
        {"ra3map1", "Cold War", "[DEBUG] RA3 map detected. Advancing track.", true},
        {"ra3map1", "Cold War", "[DEBUG] RA3 map detected. Advancing track.", true, "FS_GAME"},
        {"ra3map2", "The Bunker", "[DEBUG] RA3 Arena found on blacklist - disabling music.", false},
        {"q3dm17", "Arena Number 1", "[DEBUG] Unknown map: q3dm17. Stopping playback.", false},
        {"ra3map_override", "Arena Number 1", "[DEBUG] Found override for: ra3map_override. Advancing track.", true},
    };
    for (const map_case& c : cases) {
        SCOPED_TRACE(c.map + " " + c.mod_setting);
        launcher = std::make_unique<launcher_session>(
            folder, std::vector<std::string>{"--debug", "+set", c.mod_setting, "arena", "+set", "arena0", c.arena, "+map", c.map});
        ASSERT_TRUE(printed(c.outcome));
        // One line a moment: the mod's question (once, though the interface loads twice), the
        // volume's and the arena's together, the keys, the server status where the map reports
        // no arena, and the title with the track's volume question.
        EXPECT_TRUE(received("s_musicVolume;arena0"));
        EXPECT_TRUE(bound());
        if (c.plays) EXPECT_TRUE(test::wait_until([&] { return titles("a") + titles("b") + titles("c") == 1; }));
        EXPECT_EQ(count("fs_game"), 1);
        EXPECT_LE(folder.received().size(), 5u);
        EXPECT_EQ(flags(), c.plays ? "True True True" : "True True False");
        if (c.plays) {
            ASSERT_TRUE(printed("[DEBUG] Playing: "));
            EXPECT_EQ(lines(" at volume 0.25"), 1);  // the first track starts at the game's volume
        }
        EXPECT_EQ(lines("[DEBUG] Playing: "), c.plays ? 1 : 0);
        // The bindings are typed as the game reads them: they may still be on their way when the
        // map is classified.
        EXPECT_TRUE(bound());
        EXPECT_EQ(bindings(), 1);
        folder.control("exit 0");
        EXPECT_EQ(launcher->wait_exit(), 0);
        if (HasFailure()) std::cerr << launcher->output() << test::read_file(folder.dir() / "sim-received.txt");
        launcher.reset();
        folder.dir().write("sim-received.txt", "");
        folder.dir().write("sim-control.txt", "mode " + GetParam() + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Consoles, Session, testing::Values("classic", "ioq3"));

}  // namespace
}  // namespace q3al
