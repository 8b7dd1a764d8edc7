#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "player/music_output.h"
#include "player/player.h"
#include "player/playlist.h"
#include "support/temp_dir.h"
#include "support/test_state.h"
#include "support/tones.h"
#include "support/wait.h"

namespace q3al {
namespace {

using test::temp_dir;
using test::wait_until;

constexpr const char* ANNOUNCE = "echo\r\necho\r\necho\r\necho Playing: ";

// The real SDL2_mixer on its silent driver, with generated tones in a music folder.
class Player : public test::fresh_state {
protected:
    Player() {
        open_audio();
        state().current_mode = MODE_SEQUENTIAL;
        state().playlist_path = (dir / "playlist.txt").string();
    }
    ~Player() override {
        state().request_stop();
        for (std::thread& t : threads) t.join();
        close_audio();
    }

    std::string tone(const std::string& name, double seconds = 5.0) {
        const auto path = dir / name;
        if (path.extension() == ".ogg") {
            test::write_ogg_tone(path, seconds);
        } else {
            test::write_wav_tone(path, seconds);
        }
        return path.string();
    }
    void use_playlist(std::vector<std::string> tracks) {
        state_lock hold(state().mutex);
        state().playlist = std::move(tracks);
        state().playlist_index = 0;
    }
    bool announced(const std::string& title) { return game->wait_for(ANNOUNCE + title); }

    temp_dir dir;
    std::vector<std::thread> threads;
};

TEST_F(Player, PlaysWavAndOggAndAnnouncesEachTitle) {
    use_playlist({tone("Intro Theme.wav"), tone("x.y.ogg")});
    play_current();
    EXPECT_TRUE(music_busy());
    EXPECT_TRUE(state().is_playing);
    EXPECT_EQ(state().current_song, "Intro Theme");
    EXPECT_TRUE(announced("Intro Theme"));

    next_track();
    EXPECT_TRUE(music_busy());
    EXPECT_TRUE(announced("x.y"));
    EXPECT_EQ(game->count("s_musicvolume"), 1);
    EXPECT_TRUE(state().volumecheck);
    EXPECT_EQ(output(), "[DEBUG] Playing: Intro Theme at volume 0.5\n[DEBUG] Playing: x.y at volume 0.5\n");
}

TEST_F(Player, TwoStartsWithinAnAnnouncementDelayAreBothAnnouncedWithTheSecondTitle) {
    use_playlist({tone("first.wav"), tone("second.wav")});
    play_current();
    next_track();
    state().tasks.wait_until_idle();
    EXPECT_EQ(game->count(std::string(ANNOUNCE) + "second"), 2);
    EXPECT_EQ(game->count(std::string(ANNOUNCE) + "first"), 0);
}

TEST_F(Player, ModesDecideTheNextEntry) {
    use_playlist({tone("a.wav"), tone("b.wav"), tone("c.wav")});
    previous_track();  // from the first entry back to the last
    EXPECT_EQ(state().playlist_index, 2u);
    EXPECT_EQ(state().current_song, "c");
    EXPECT_TRUE(game->has("s_musicVolume"));
    next_track();  // and on past the last to the first
    EXPECT_EQ(state().current_song, "a");

    state().current_mode = MODE_LOOP;
    next_track();
    EXPECT_EQ(state().current_song, "a");
    previous_track();
    EXPECT_EQ(state().current_song, "a");
    EXPECT_EQ(output().find("[DEBUG] Playing: c"), output().rfind("[DEBUG] Playing: c"));
    EXPECT_EQ(state().playlist_index, 0u);
}

TEST_F(Player, PauseAndResumeNeverCountAsTheEndOfATrack) {
    use_playlist({tone("long.wav", 10.0), tone("other.wav")});
    threads.emplace_back(track_watcher);
    play_current();
    toggle_pause();
    EXPECT_FALSE(music_busy());
    EXPECT_FALSE(state().is_playing);
    EXPECT_TRUE(game->has("s_musicVolume"));
    EXPECT_FALSE(wait_until([&] { return output().find("Track finished") != std::string::npos; }, 0.5));
    toggle_pause();
    EXPECT_TRUE(music_busy());
    EXPECT_TRUE(state().is_playing);
    stop_playback();
    EXPECT_FALSE(state().is_playing);
    EXPECT_FALSE(wait_until([&] { return output().find("Track finished") != std::string::npos; }, 0.5));
    EXPECT_EQ(state().current_song, "long");
}

TEST_F(Player, ATrackThatEndsAdvancesAndAMissingNextFileIsReportedOnce) {
    const std::string missing = (dir / "gone.wav").string();
    use_playlist({tone("short.ogg", 0.3), missing, tone("never.wav")});
    threads.emplace_back(track_watcher);
    play_current();
    ASSERT_TRUE(wait_for_output("[DEBUG] Track finished. Advancing to next track.\n[DEBUG] Track not found: " + missing));
    EXPECT_FALSE(wait_until([&] { return output().find("never") != std::string::npos; }, 0.5));
    EXPECT_EQ(output().find("Track not found"), output().rfind("Track not found"));
    EXPECT_TRUE(state().is_playing);  // nothing sounds until the next control or map event
}

// Every end of every track is followed, for as long as the session lasts: ten short tracks play
// through by themselves, one after the other in sequential mode, and one again and again in loop.
TEST_F(Player, TenTracksPlayThroughByThemselves) {
    std::vector<std::string> tracks;
    for (int i = 0; i < 10; ++i) tracks.push_back(tone("t" + std::to_string(i) + ".wav", 0.15));
    for (const char* mode : {MODE_SEQUENTIAL, MODE_LOOP}) {
        SCOPED_TRACE(mode);
        clear_output();
        use_playlist(tracks);
        state().current_mode = mode;
        state().playlist_index = 3;
        if (threads.empty()) threads.emplace_back(track_watcher);
        play_current();
        std::string expected;
        for (int played = 0; played <= 10; ++played) {
            const int track = mode == std::string(MODE_LOOP) ? 3 : (3 + played) % 10;
            if (played > 0) expected += "[DEBUG] Track finished. Advancing to next track.\n";
            expected += "[DEBUG] Playing: t" + std::to_string(track) + " at volume 0.5\n";
        }
        ASSERT_TRUE(wait_for_output(expected, 20.0)) << output();
        stop_playback();
    }
}

TEST_F(Player, SequentialEndOfListWrapsToTheFirstEntry) {
    use_playlist({tone("one.wav"), tone("two.wav", 0.3)});
    state().playlist_index = 1;
    threads.emplace_back(track_watcher);
    play_current();
    ASSERT_TRUE(wait_for_output("[DEBUG] Playing: one at volume 0.5"));
    EXPECT_EQ(state().playlist_index, 0u);
}

TEST_F(Player, AnEmptyPlaylistPlaysNothingAndAsksNothing) {
    play_current();
    next_track();
    previous_track();
    toggle_pause();
    EXPECT_TRUE(game->commands().empty());
    state().is_playing = true;
    stop_playback();
    EXPECT_FALSE(state().is_playing);

    change_mode();  // still cycles, announces and reloads
    EXPECT_EQ(state().current_mode, MODE_SHUFFLE);
    EXPECT_TRUE(game->has("echo _musicmode shuffle"));
    EXPECT_EQ(output(), "[DEBUG] Mode changed to: shuffle\n[DEBUG] Failed to open playlist.txt\n");
    change_mode();
    change_mode();
    EXPECT_EQ(state().current_mode, MODE_SEQUENTIAL);
}

TEST_F(Player, TracksThatCannotStartAreReportedAndTheCurrentOneGoesOn) {
    const std::string missing = (dir / "missing.mp3").string();
    const auto fake = dir.write("fake.mp3", "this is text, not music\n").string();
    std::filesystem::create_directories(dir / "folder.ogg");
    use_playlist({tone("good.wav"), missing, fake, (dir / "folder.ogg").string()});
    play_current();
    for (int i = 0; i < 3; ++i) next_track();
    EXPECT_TRUE(music_busy());
    EXPECT_EQ(state().current_song, "good");
    const std::string out = output();
    EXPECT_NE(out.find("[DEBUG] Track not found: " + missing + "\n"), std::string::npos);
    EXPECT_NE(out.find("[DEBUG] Couldn't start MP3 player': "), std::string::npos);
    EXPECT_NE(out.find("[DEBUG] Track not found: " + (dir / "folder.ogg").string()), std::string::npos);
}

TEST_F(Player, ReloadFollowsTheTrackLastStartedByStem) {
    const std::string a = tone("a.wav"), b = tone("b.wav"), c = tone("c.wav");
    dir.write("playlist.txt", "a.wav\nb.wav\n");
    replace_playlist(load_playlist(state().playlist_path));
    state().playlist_index = 1;
    play_current();

    dir.write("playlist.txt", "c.wav\nsub/../b.ogg\nb.wav\n");  // b.ogg has the same stem
    replace_playlist(load_playlist(state().playlist_path));
    EXPECT_EQ(state().playlist_index, 1u);
    EXPECT_EQ(state().current_song, "b");

    // A list without the track last started: its first entry takes over where music plays, and
    // only there (not while stopped or paused).
    dir.write("playlist.txt", "c.wav\na.wav\n");
    replace_playlist(load_playlist(state().playlist_path));
    EXPECT_EQ(state().playlist_index, 0u);
    EXPECT_EQ(state().current_song, "c");
    EXPECT_TRUE(music_busy());

    for (void (*silence)() : {stop_playback, toggle_pause}) {
        play_current();
        silence();
        dir.write("playlist.txt", "a.wav\nb.wav\n");
        replace_playlist(load_playlist(state().playlist_path));
        EXPECT_EQ(state().playlist_index, 0u);
        EXPECT_EQ(state().current_song, "c");
        EXPECT_FALSE(music_busy());
        EXPECT_FALSE(state().is_playing);
        dir.write("playlist.txt", "c.wav\n");
        replace_playlist(load_playlist(state().playlist_path));
    }
}

TEST_F(Player, ThePlaylistWatcherPicksUpAnEdit) {
    tone("a.wav");
    tone("b.wav");
    const auto list = dir.write("playlist.txt", "a.wav\n");
    replace_playlist(load_playlist(list.string()));
    threads.emplace_back(playlist_watcher, list.string());
    // The watcher may start after the edit: every try moves the time again (earlier counts too).
    auto time = std::filesystem::last_write_time(list);
    ASSERT_TRUE(wait_until([&] {
        dir.write("playlist.txt", "a.wav\nb.wav\n");
        time -= std::chrono::hours(1);
        std::filesystem::last_write_time(list, time);
        state_lock hold(state().mutex);
        return state().playlist.size() == 2;
    }));
    EXPECT_NE(output().find("[DEBUG] Playlist file changed. Reloading playlist.\n"), std::string::npos);
}

TEST_F(Player, ATitleCanNeverRunACommand) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Intro Theme", "Intro Theme"},
        {"x; quit", "x, quit"},
        {"a\nquit", "aquit"},
        {"b\r\nbind x quit", "bbind x quit"},
        {"caf\xc3\xa9 \xc2\x85\xe2\x80\x94 ok", "caf\xc3\xa9 \xe2\x80\x94 ok"},
    };
    for (const auto& [title, safe] : cases) EXPECT_EQ(console_safe_title(title), safe);

    use_playlist({tone("evil; quit.wav"), tone("line\nbreak.wav")});
    play_current();
    EXPECT_TRUE(announced("evil, quit"));
    next_track();
    EXPECT_TRUE(announced("linebreak"));
    EXPECT_EQ(state().current_song, "line\nbreak");
}

TEST_F(Player, VolumeScaleOfTheMixer) {
    const std::vector<std::pair<double, int>> cases = {{0.5, 64}, {1.0, 128}, {0.999, 127}, {2.5, 128}, {0.0, 0},
                                                       {0.004, 0}, {1e308 * 10, 128}};
    for (const auto& [fraction, volume] : cases) EXPECT_EQ(mixer_volume(fraction), volume) << fraction;
}

TEST_F(Player, WithTheOutputClosedTracksFailAndStopAndPauseChangeNothing) {
    use_playlist({tone("a.wav")});
    close_audio();
    play_current();
    EXPECT_NE(output().find("[DEBUG] Couldn't start MP3 player': "), std::string::npos);
    state().is_playing = true;
    stop_playback();
    EXPECT_TRUE(state().is_playing);
    toggle_pause();
    EXPECT_TRUE(state().is_playing);
    EXPECT_TRUE(game->has("s_musicVolume"));
}

}  // namespace
}  // namespace q3al

namespace q3al {
namespace {

// What would sound, captured by SDL's "disk" driver: the peak of the 16-bit samples written.
class PlayerSound : public test::fresh_state {
protected:
    int peak_when_playing(double volume) {
        const auto capture = dir / ("sound-" + std::to_string(volume) + ".raw");
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
        open_audio();
        state().volume = volume;
        state().playlist = {(dir / "tone.wav").string()};
        play_current();
        EXPECT_TRUE(test::wait_until([] {
            state_lock hold(the_state().mutex);
            return !music_busy();
        }));
        close_audio();
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        const std::string samples = test::read_file(capture);
        int peak = 0;
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
            const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(samples[i]) |
                                                          (static_cast<unsigned char>(samples[i + 1]) << 8));
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        }
        return peak;
    }

    temp_dir dir;
};

TEST_F(PlayerSound, TheMusicSoundsAtTheVolumeItIsGiven) {
    test::write_wav_tone(dir / "tone.wav", 0.5);
    const int full = peak_when_playing(1.0);
    const int quarter = peak_when_playing(0.25);
    ASSERT_GT(full, 5000);  // the tone's 0.3 of full scale, at full volume
    EXPECT_NEAR(static_cast<double>(quarter) / full, 0.25, 0.03);
}

}  // namespace
}  // namespace q3al
