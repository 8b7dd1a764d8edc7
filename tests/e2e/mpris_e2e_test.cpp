// The desktop's media keys and now-playing display: the real launcher with the simulated engine on
// a private session bus of the test's own, and the real playerctl as the desktop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "support/launcher_session.h"
#include "support/tones.h"
#include "support/wait.h"

namespace q3al {
namespace {

using test::game_folder;
using test::launcher_session;

// A command's standard output and whether it ended with status 0.
struct command_result {
    bool ok = false;
    std::string output;
};

command_result run(const std::string& command) {
    command_result result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[512];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    const int status = ::pclose(pipe);
    result.ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    while (!result.output.empty() && (result.output.back() == '\n' || result.output.back() == '\r')) {
        result.output.pop_back();
    }
    return result;
}

bool have_program(const std::string& name) { return run("command -v " + name + " >/dev/null 2>&1").ok; }

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A session bus of the test's own, ended with the test.
class private_bus {
public:
    private_bus() {
        const command_result started = run("dbus-daemon --session --fork --print-address=1 --print-pid=1");
        const std::size_t line_end = started.output.find('\n');
        if (!started.ok || line_end == std::string::npos) return;
        address_ = started.output.substr(0, line_end);
        pid_ = static_cast<pid_t>(std::stol(started.output.substr(line_end + 1)));
    }
    ~private_bus() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    private_bus(const private_bus&) = delete;
    private_bus& operator=(const private_bus&) = delete;

    const std::string& address() const { return address_; }

private:
    std::string address_;
    pid_t pid_ = -1;
};

class MediaKeys : public testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"dbus-daemon", "dbus-send", "playerctl"}) {
            if (!have_program(program)) GTEST_SKIP() << program << " is not installed: no session bus to test on";
        }
        bus = std::make_unique<private_bus>();
        ASSERT_FALSE(bus->address().empty()) << "dbus-daemon did not start a session bus";
        for (const char* name : {"a", "b", "c"}) {
            test::write_wav_tone(folder.dir() / "arena/music" / (std::string(name) + ".wav"), 60.0);
        }
        folder.dir().write("arena/music/playlist.txt", "a.wav\nb.wav\nc.wav\n");
    }
    void TearDown() override {
        if (!launcher) return;
        if (HasFailure()) std::cerr << launcher->output() << test::read_file(folder.dir() / "sim-received.txt");
        folder.control("exit 0");
        EXPECT_EQ(launcher->wait_exit(), 0);
    }

    void start() {
        launcher_session::options options;
        options.env["DBUS_SESSION_BUS_ADDRESS"] = bus->address();
        launcher = std::make_unique<launcher_session>(
            folder, std::vector<std::string>{"--debug", "+set", "fs_game", "arena"}, options);
    }

    command_result playerctl(const std::string& args) const {
        return run("DBUS_SESSION_BUS_ADDRESS=" + quoted(bus->address()) + " playerctl -p q3a_launcher " + args +
                   " 2>/dev/null");
    }
    bool player_shows(const std::string& args, const std::string& expected) const {
        return test::wait_until([&] { return playerctl(args).output == expected; });
    }

    // The title of the track the game was told of last, from the announcements it received.
    std::optional<std::string> announced() const {
        std::optional<std::string> title;
        for (const std::string& line : folder.received()) {
            static const std::string prefix = "echo \"Playing: ";
            const std::size_t at = line.rfind(prefix);
            if (at != std::string::npos && line.ends_with('"')) {
                title = line.substr(at + prefix.size(), line.size() - at - prefix.size() - 1);
            }
        }
        return title;
    }
    int plays() { return launcher->count_output("[DEBUG] Playing: "); }
    // Every line the game printed before, and every event posted before, has been handled once
    // the launcher has answered this one.
    void sync() {
        const auto answers = [&] {
            int count = 0;
            for (const std::string& line : folder.received()) count += line.starts_with("echo is_ra3 = ") ? 1 : 0;
            return count;
        };
        const int before = answers();
        folder.control("print ]\\\\showvars");
        ASSERT_TRUE(test::wait_until([&] { return answers() > before; }));
    }

    game_folder folder;
    std::unique_ptr<private_bus> bus;
    std::unique_ptr<launcher_session> launcher;
};

TEST_F(MediaKeys, PlayerctlSeesTheAnnouncedTitleAndItsKeysActAsTheGameKeys) {
    folder.control("ui");
    start();
    ASSERT_TRUE(launcher->wait_for_output("[DEBUG] Playing: "));
    ASSERT_TRUE(test::wait_until([&] { return announced().has_value(); }));
    const std::string first = *announced();
    EXPECT_TRUE(player_shows("metadata title", first)) << playerctl("metadata title").output;
    EXPECT_TRUE(player_shows("status", "Playing"));

    // Next: as the "]" key, the next track of the list, and its title with the volume question.
    int before = plays();
    ASSERT_TRUE(playerctl("next").ok);
    ASSERT_TRUE(test::wait_until([&] { return plays() == before + 1; }));
    ASSERT_TRUE(test::wait_until([&] { return announced() != first; }));
    EXPECT_TRUE(folder.has_received("s_musicvolume;echo;echo;echo;echo \"Playing: " + *announced() + "\""));
    EXPECT_TRUE(player_shows("metadata title", *announced()));

    // Play-pause: as the "'" key, paused and resumed.
    ASSERT_TRUE(playerctl("play-pause").ok);
    EXPECT_TRUE(player_shows("status", "Paused"));
    ASSERT_TRUE(playerctl("play-pause").ok);
    EXPECT_TRUE(player_shows("status", "Playing"));

    // A map that is no arena: the music stops, and a next is refused and changes nothing.
    folder.control("map q3dm17 Arena Number 1");
    ASSERT_TRUE(launcher->wait_for_output("[DEBUG] Unknown map: q3dm17. Stopping playback."));
    EXPECT_TRUE(player_shows("status", "Stopped"));
    before = plays();
    playerctl("next");  // playerctl holds it back itself, as CanGoNext is false
    // A desktop's media key calls Next all the same: the game shows the refusal.
    ASSERT_TRUE(run("DBUS_SESSION_BUS_ADDRESS=" + quoted(bus->address()) +
                    " dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.q3a_launcher"
                    " /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player.Next")
                    .ok);
    EXPECT_TRUE(folder.wait_for_received("echo Music controls only available for RA3 maps."));
    sync();
    EXPECT_EQ(plays(), before);
    EXPECT_EQ(playerctl("status").output, "Stopped");
}

}  // namespace
}  // namespace q3al
