// The desktop's media keys as events into the step: each acts as the key in the game acts, under
// the same gate; and the music as the desktop is shown it.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "core/music_snapshot.h"
#include "core/player.h"
#include "harness/step_driver.h"

namespace q3al {
namespace {

using test::step_driver;

constexpr const char* PLAYLIST = "/music/playlist.txt";
constexpr const char* REFUSAL = "echo Music controls only available for RA3 maps.";

// Where the player is, as the gate sees it.
struct gate_case {
    std::string name;
    std::function<void(step_driver&)> place;
    bool ra3;      // under Rocket Arena 3 at all
    bool allowed;  // the controls act
};

const std::vector<gate_case> gates = {
    {"another mod", [](step_driver& d) { d.state.mod = game_mod::other; }, false, false},
    {"the menus", [](step_driver&) {}, true, true},
    {"an arena map", [](step_driver& d) { d.state.map = map_load{map_verdict::arena}; }, true,
     true},
    {"a map that is no arena", [](step_driver& d) { d.state.map = map_load{map_verdict::other}; },
     true, false},
};

// A media key, with the music as it is before it, and what it does where the controls act.
struct command_case {
    std::string name;
    media_command command;
    std::function<void(step_driver&)> before;  // from "a" playing in sequential mode
    std::optional<std::string> key;            // the key in the game that it acts as
    std::vector<std::string> music;            // otherwise: the music's operations
    std::vector<std::string> sent;             // and the texts for the game
    play_mode mode = play_mode::sequential;    // and the mode after it
    double volume = 0;                         // what the desktop sets, for set_volume
};

const auto playing = [](step_driver&) {};
const auto paused = [](step_driver& d) { d.line("]\\pausetrack"); };
const auto stopped = [](step_driver& d) { d.deliver(events::media_control{media_command::stop}); };
const auto in_mode = [](play_mode mode) { return [mode](step_driver& d) { d.state.current_mode = mode; }; };

const std::vector<command_case> commands = {
    {"next", media_command::next, playing, "]\\nexttrack", {}, {}},
    {"next in loop mode", media_command::next, in_mode(play_mode::loop), "]\\nexttrack", {}, {}, play_mode::loop},
    {"previous", media_command::previous, playing, "]\\prevtrack", {}, {}},
    {"play-pause while playing", media_command::play_pause, playing, "]\\pausetrack", {}, {}},
    {"play-pause while paused", media_command::play_pause, paused, "]\\pausetrack", {}, {}},
    {"play-pause while stopped starts the track", media_command::play_pause, stopped, std::nullopt,
     {"play /music/a.ogg 0.5"}, {"echo;echo;echo;echo \"Playing: a\""}},
    {"play while paused", media_command::play, paused, "]\\pausetrack", {}, {}},
    {"play while stopped starts the track", media_command::play, stopped, std::nullopt, {"play /music/a.ogg 0.5"},
     {"echo;echo;echo;echo \"Playing: a\""}},
    {"play while playing", media_command::play, playing, std::nullopt, {}, {}},
    {"pause while playing", media_command::pause, playing, "]\\pausetrack", {}, {}},
    {"pause while paused", media_command::pause, paused, std::nullopt, {}, {}},
    {"stop", media_command::stop, playing, std::nullopt, {"stop"}, {}},
    {"shuffle on", media_command::shuffle_on, playing, std::nullopt, {}, {"echo _musicmode shuffle"}, play_mode::shuffle},
    {"shuffle on in shuffle mode", media_command::shuffle_on, in_mode(play_mode::shuffle), std::nullopt, {}, {},
     play_mode::shuffle},
    {"shuffle off", media_command::shuffle_off, in_mode(play_mode::shuffle), std::nullopt, {},
     {"echo _musicmode sequential"}},
    {"shuffle off in loop mode", media_command::shuffle_off, in_mode(play_mode::loop), std::nullopt, {}, {}, play_mode::loop},
    {"loop track", media_command::loop_track, playing, std::nullopt, {}, {"echo _musicmode loop"}, play_mode::loop},
    {"loop playlist", media_command::loop_playlist, in_mode(play_mode::loop), std::nullopt, {},
     {"echo _musicmode sequential"}},
    {"loop playlist in shuffle mode", media_command::loop_playlist, in_mode(play_mode::shuffle), std::nullopt, {}, {},
     play_mode::shuffle},
    // The volume is the game's setting: typed, and asked back in the same text, so that the
    // answer (which the music follows) comes after the setting.
    {"volume", media_command::set_volume, playing, std::nullopt, {}, {"s_musicvolume 0.65;s_musicVolume"},
     play_mode::sequential, 0.65},
    {"volume of many decimals", media_command::set_volume, playing, std::nullopt, {},
     {"s_musicvolume 0.123;s_musicVolume"}, play_mode::sequential, 0.1234567},
    {"volume above full", media_command::set_volume, playing, std::nullopt, {},
     {"s_musicvolume 1.0;s_musicVolume"}, play_mode::sequential, 1.7},
};

// Rocket Arena 3 in the menus, the playlist a, b, c in file order, "a" playing.
void set_up(step_driver& d, const gate_case& gate, const command_case& command) {
    d.state.playlist_path = PLAYLIST;
    d.use_playlist({"/music/a.ogg", "/music/b.ogg", "/music/c.ogg"});
    d.playlists[PLAYLIST] = test::whole_playlist(d.state.playlist);
    d.state.current_mode = play_mode::sequential;
    d.state.mod = game_mod::arena;
    d.state.game_volume_known = true;
    d.deliver(events::media_control{media_command::play});
    command.before(d);
    gate.place(d);
    d.advance(1.0);
    d.clear();
}

TEST(MediaControl, EachActsAsItsKeyUnderTheSameGate) {
    for (const gate_case& gate : gates) {
        for (const command_case& command : commands) {
            SCOPED_TRACE(command.name + " in " + gate.name);
            step_driver media;
            set_up(media, gate, command);
            media.deliver(events::media_control{command.command, command.volume});
            media.advance(1.0);

            if (command.key) {
                step_driver key;
                set_up(key, gate, command);
                key.line(*command.key);
                key.advance(1.0);
                EXPECT_EQ(media.music, key.music);
                EXPECT_EQ(media.sent, key.sent);
                EXPECT_EQ(media.printed, key.printed);
                EXPECT_EQ(media.state.current_mode, key.state.current_mode);
                EXPECT_EQ(media.state.status(), key.state.status());
                if (gate.ra3) {
                    EXPECT_FALSE(key.sent.empty() && key.music.empty());  // the key did something to compare with
                }
            }
            if (!gate.ra3) {
                // Under another mod the desktop is ignored, as the keys are: no refusal either.
                EXPECT_TRUE(media.music.empty());
                EXPECT_TRUE(media.sent.empty());
            } else if (!gate.allowed) {
                EXPECT_TRUE(media.music.empty());
                EXPECT_EQ(media.sent, std::vector<std::string>{REFUSAL});
            } else if (!command.key) {
                EXPECT_EQ(media.music, command.music);
                EXPECT_EQ(media.sent, command.sent);
                EXPECT_EQ(media.state.current_mode, command.mode);
            }
        }
    }
}

TEST(MusicSnapshot, TheDesktopMayControlWhereTheKeysAct) {
    for (const gate_case& gate : gates) {
        SCOPED_TRACE(gate.name);
        step_driver d;
        d.use_playlist({"/music/a.ogg"});
        d.state.mod = game_mod::arena;
        gate.place(d);
        const music_snapshot music = snapshot_music(d.state);
        EXPECT_EQ(music.can_go_next, gate.allowed);
        EXPECT_EQ(music.can_play, gate.allowed);
        EXPECT_EQ(music.can_pause, gate.allowed);

        d.state.playlist.clear();  // with nothing to play there is nothing to go to
        EXPECT_FALSE(snapshot_music(d.state).can_go_previous);
    }
}

TEST(MediaControl, TheMusicFollowsTheGamesAnswerToTheVolumeSet) {
    step_driver d;
    d.use_playlist({"/music/a.ogg"});
    d.state.mod = game_mod::arena;
    d.state.game_volume_known = true;
    d.deliver(events::media_control{media_command::play});
    d.advance(1.0);
    d.clear();
    d.deliver(events::media_control{media_command::set_volume, 0.3});
    d.line("\"s_musicvolume\" is:\"0.3^7\" default:\"0.25^7\"");
    EXPECT_EQ(d.state.volume, 0.3);
    EXPECT_EQ(d.music, std::vector<std::string>{"volume 0.3"});
}

TEST(MusicSnapshot, ShowsTheTrackAsTheGameAnnouncesIt) {
    step_driver d;
    d.use_playlist({"/music/Intro; Theme.ogg"});
    d.state.mod = game_mod::arena;
    EXPECT_EQ(snapshot_music(d.state).title, std::nullopt);  // nothing started yet

    d.deliver(events::track_started{"/music/Intro; Theme.ogg", 7, d.state.decision, 181.5});
    d.state.volume = 1.5;  // the game's volume above full plays at full volume
    d.advance(1.0);
    const music_snapshot music = snapshot_music(d.state);
    EXPECT_EQ(d.sent, std::vector<std::string>{"echo;echo;echo;echo \"Playing: Intro; Theme\""});
    EXPECT_EQ(music.title, "Intro; Theme");
    EXPECT_EQ(music.path, "/music/Intro; Theme.ogg");
    EXPECT_EQ(music.length, 181.5);
    EXPECT_EQ(music.start, 7u);
    EXPECT_EQ(music.status, music_status::playing);
    EXPECT_EQ(music.volume, 1.0);

    // Stopped, it still shows the track last started.
    d.deliver(events::media_control{media_command::stop});
    EXPECT_EQ(snapshot_music(d.state).status, music_status::stopped);
    EXPECT_EQ(snapshot_music(d.state).title, "Intro; Theme");
}

}  // namespace
}  // namespace q3al
