// The log console carried out: a console log written as the engine writes it, the game's config,
// and a server on loopback that answers the status question.
#include "engine_log/log_session.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "engine_log/log_console.h"
#include "engine_log/log_start.h"
#include "harness/non_regular_files.h"
#include "harness/step_driver.h"
#include "harness/temp_dir.h"
#include "harness/wait.h"
#include "support/text.h"

namespace q3al {
namespace {

using test::read_file;
using test::temp_dir;
using test::wait_until;

void append(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

TEST(LogTail, AnEarlierSessionsLogIsSkippedAndTheNewOneIsReadFromItsStart) {
    temp_dir folder;
    const auto home_log =
        folder.write("home/arena/qconsole.log", "logfile opened on Mon\nold line\n");
    const auto game_log = folder / "arena/qconsole.log";
    log_tail tail({home_log, game_log});
    EXPECT_EQ(tail.poll(1024), "");
    folder.write("home/arena/qconsole.log", "logfile opened on Tue\n");
    EXPECT_EQ(tail.poll(1024), "logfile opened on Tue\n");
    append(home_log, "Com_TouchMemory: 0 msec\n");
    append(game_log, "another engine's line\n");
    EXPECT_EQ(tail.poll(9), "Com_Touch");
    EXPECT_EQ(tail.poll(1024), "Memory: 0 msec\n");
    EXPECT_EQ(tail.poll(1024), "");
}

TEST(LogTail, ALogThatAppearsIsReadWhole) {
    temp_dir folder;
    log_tail tail({folder / "home/arena/qconsole.log", folder / "arena/qconsole.log"});
    EXPECT_EQ(tail.poll(1024), "");
    folder.write("arena/qconsole.log", "logfile opened on Tue\n");
    EXPECT_EQ(tail.poll(1024), "logfile opened on Tue\n");
}

TEST(OwnFiles, APlayersFileIsNeverWritten) {
    temp_dir folder;
    const auto path = folder / "arena/q3a-launcher-message.cfg";
    std::filesystem::create_directories(path.parent_path());
    EXPECT_TRUE(write_own_file(path, std::string(OWN_FILE_MARK) + "\necho one\n"));
    EXPECT_TRUE(write_own_file(path, std::string(OWN_FILE_MARK) + "\necho two\n"));
    EXPECT_EQ(read_file(path), std::string(OWN_FILE_MARK) + "\necho two\n");
    folder.write("arena/q3a-launcher-message.cfg", "echo the player's own\n");
    EXPECT_FALSE(write_own_file(path, std::string(OWN_FILE_MARK) + "\necho three\n"));
    EXPECT_EQ(read_file(path), "echo the player's own\n");
}

// Something other than a file in a key file's place is left alone, and the write waits on nothing.
TEST(OwnFiles, AFifoInTheirPlaceIsNeverOpenedToWait) {
    temp_dir folder;
    const auto path = folder / "arena/q3a-launcher-next.cfg";
    std::filesystem::create_directories(path.parent_path());
    test::make_fifo(path);
    EXPECT_FALSE(write_own_file(path, std::string(OWN_FILE_MARK) + "\necho next\n"));
}

// How a stand-in server treats the requests it gets.
struct serving {
    int drop_first = 0;         // requests it leaves unanswered, as a server still settling
    bool answer_twice = false;  // each reply goes twice
    bool stale_first = false;   // a reply to an earlier question's challenge goes first
};

// A game server on loopback that answers every status question with `info` and every info
// question with `game_info`, repeating the question's challenge, after a reply from another
// address that must not count.
class status_server {
  public:
    explicit status_server(std::string info, std::string game_info = "\\game\\arena",
                           serving how = {})
        : info_(std::move(info)), game_info_(std::move(game_info)), how_(how) {
        real_ = bound_socket();
        other_ = bound_socket();
        sockaddr_in address{};
        socklen_t size = sizeof address;
        ::getsockname(real_, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~status_server() {
        stop_ = true;
        thread_.join();
        ::close(real_);
        ::close(other_);
    }

    std::uint16_t port = 0;
    std::atomic<int> questions{0};
    std::atomic<int> info_questions{0};

  private:
    static int bound_socket() {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        return fd;
    }
    void serve() {
        int requests = 0;
        while (!stop_) {
            pollfd waiting{real_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) continue;
            char buffer[2048];
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t n = ::recvfrom(real_, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&from), &size);
            std::string_view question(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
            std::string header;
            std::string info;
            std::string fake;
            if (question.starts_with(STATUS_REQUEST)) {
                ++questions;
                question.remove_prefix(STATUS_REQUEST.size());
                header = STATUS_REPLY_HEADER;
                info = info_ + "\n";
                fake = "\\mapname\\fake\\arena0\\Fake\n";
            } else if (question.starts_with(INFO_REQUEST)) {
                ++info_questions;
                question.remove_prefix(INFO_REQUEST.size());
                header = INFO_REPLY_HEADER;
                info = game_info_;
                fake = "\\game\\fake";
            } else {
                continue;
            }
            if (++requests <= how_.drop_first) continue;
            const std::string challenge(trim(question));
            const auto send = [&](int fd, const std::string& text) {
                ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                         size);
            };
            send(other_, header + "\\challenge\\" + challenge + fake);
            if (how_.stale_first) send(real_, header + "\\challenge\\q3al0" + fake);
            const std::string reply = header + "\\challenge\\" + challenge + info;
            send(real_, reply);
            if (how_.answer_twice) send(real_, reply);
        }
    }

    const std::string info_;
    const std::string game_info_;
    const serving how_;
    int real_ = -1;
    int other_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The device in a game folder made the working folder, with a reader thread that collects what it
// hands on.
class LogSession : public testing::Test {
  protected:
    LogSession() : previous_(std::filesystem::current_path()) {
        std::filesystem::create_directories(folder / "arena");
        std::filesystem::current_path(folder.path());
    }
    ~LogSession() override {
        if (session_) session_->close();
        if (reader_.joinable()) reader_.join();
        std::filesystem::current_path(previous_);
    }

    // `every`: how often the log is looked at besides the notices of its changes.
    void start(std::optional<std::chrono::milliseconds> every = std::nullopt) {
        const game_setup setup = read_game_setup(
            {"+set", "fs_game", "arena", "+set", "fs_homepath", (folder / "home").string()});
        // The engine's home, or the game folder, as Quake3e keeps it on Windows.
        session_ =
            std::make_unique<log_session>(setup, std::vector<std::string>{setup.home, ""},
                                          log_tail({log_path(), folder / "arena/qconsole.log"}),
                                          [this] { return ended_.load(); });
        if (every) session_->look_every(*every);
        // Lines as they are; news as "followed MOD", "found HOME", in the order they came,
        // whichever thread they came on.
        session_->hand_back_to([this](const engine_event& e) { take(e); });
        reader_ = std::thread([this] {
            log_item item;
            while (session_->next(item)) {
                if (const auto* line = std::get_if<std::string>(&item)) {
                    std::lock_guard hold(mutex_);
                    seen_.push_back(*line);
                } else {
                    take(std::get<engine_event>(item));
                }
            }
            read_ended_ = true;
        });
    }
    void take(const engine_event& e) {
        std::string seen;
        if (const auto* news = std::get_if<engine::from_log>(&e)) {
            if (const auto* followed = std::get_if<engine_log::followed>(&news->what)) {
                seen = "followed " + followed->setup.mod;
            } else if (const auto* found = std::get_if<engine_log::found>(&news->what)) {
                seen = "found " + found->home;
            }
        }
        std::lock_guard hold(mutex_);
        seen_.push_back(seen);
    }
    std::filesystem::path log_path() const { return folder / "home/arena/qconsole.log"; }
    bool saw(const std::string& line) {
        return wait_until([&] {
            std::lock_guard hold(mutex_);
            return std::find(seen_.begin(), seen_.end(), line) != seen_.end();
        });
    }
    std::vector<std::string> seen() {
        std::lock_guard hold(mutex_);
        return seen_;
    }

    temp_dir folder;
    std::unique_ptr<log_session> session_;
    std::atomic<bool> ended_{false};
    std::atomic<bool> read_ended_{false};

  private:
    std::filesystem::path previous_;
    std::thread reader_;
    std::mutex mutex_;
    std::vector<std::string> seen_;
};

// The game's setup comes first; the log's lines come whole and in order, a tail waits for its
// end; once the game has ended, what its log still holds is read and the reading ends.
TEST_F(LogSession, TheLogsLinesAreHandedOnInOrder) {
    folder.write("home/arena/qconsole.log", "logfile opened on Mon\nan earlier session\n");
    start();
    folder.write("home/arena/qconsole.log",
                 "logfile opened on Tue\nLoading vm file vm/ui.qvm...\r\nCom_Touch");
    EXPECT_TRUE(saw("Loading vm file vm/ui.qvm...\r"));
    append(log_path(), "Memory: 0 msec\nhalf");
    EXPECT_TRUE(saw("Com_TouchMemory: 0 msec"));
    append(log_path(), " line\n----- Client Shutdown -----\n");
    ended_ = true;
    EXPECT_TRUE(saw("----- Client Shutdown -----"));
    EXPECT_TRUE(wait_until([&] { return read_ended_.load(); }));
    EXPECT_EQ(seen(), (std::vector<std::string>{
                          "followed arena", "found " + (folder / "home").string(),
                          "logfile opened on Tue", "Loading vm file vm/ui.qvm...\r",
                          "Com_TouchMemory: 0 msec", "half line", "----- Client Shutdown -----"}));
}

// With no look at the log for an hour, each change is seen on the system's notice alone: the log's
// folder that appears, a write while the engine holds its log open, the log begun anew, deleted and
// made again, and a new log renamed over it. The game's end ends the wait at once.
TEST_F(LogSession, EachChangeIsSeenOnItsNoticeWithNoLook) {
    start(std::chrono::hours(1));
    EXPECT_TRUE(saw("followed arena"));
    folder.write("home/arena/qconsole.log", "logfile opened on Tue\nfirst\n");
    EXPECT_TRUE(saw("first"));
    {
        std::ofstream held(log_path(), std::ios::binary | std::ios::app);
        held << "written while held open\n" << std::flush;
        EXPECT_TRUE(saw("written while held open"));
    }
    folder.write("home/arena/qconsole.log", "anew\n");
    EXPECT_TRUE(saw("anew"));
    std::filesystem::remove(log_path());
    // Each shorter than the last: the log begins anew.
    folder.write("home/arena/qconsole.log", "re\n");
    EXPECT_TRUE(saw("re"));
    std::filesystem::rename(folder.write("home/arena/next.log", "m\n"), log_path());
    EXPECT_TRUE(saw("m"));
    ended_ = true;
    session_->game_ended();
    EXPECT_TRUE(wait_until([&] { return read_ended_.load(); }, 5.0));
}

// Quake3e on Windows keeps its home in the game folder: its log is there, and so is its config.
TEST_F(LogSession, TheHomeIsWhereTheLogIsAndCloseEndsTheReading) {
    start();
    folder.write("arena/qconsole.log", "Loading dll file ui.\n");
    EXPECT_TRUE(saw("Loading dll file ui."));
    EXPECT_TRUE(saw("found "));
    session_->close();
    EXPECT_TRUE(wait_until([&] { return read_ended_.load(); }));
}

struct recorded_lines : line_output {
    void print(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// A game followed through its log: the log console's arguments go after the console setting and
// before the player's own, the keys file into the mod's folder (a player's own file there is left
// as it is, and said), and the console it makes follows what the game writes from then on, the
// game's setup first.
TEST_F(LogSession, AGameFollowedThroughItsLogIsToldWhereToWriteIt) {
    folder.write("home/arena/qconsole.log", "logfile opened on Mon\n");
    folder.write("baseq3/q3a-launcher-keys.cfg", "bind x quit\n");
    const std::string home = (folder / "home").string();
    const std::vector<std::string> console_setting = {"./qgame.dll", "+set", "ttycon", "1"};
    const std::vector<std::string> own = {"+set", "fs_game", "arena", "+set", "fs_homepath", home};
    std::vector<std::string> game_line = console_setting;
    game_line.insert(game_line.end(), own.begin(), own.end());
    std::vector<std::string> expected = console_setting;
    for (const std::string& arg : log_console_arguments()) expected.push_back(arg);
    expected.insert(expected.end(), own.begin(), own.end());

    recorded_lines output;
    const log_start start = follow_through_log(game_line, output);
    EXPECT_EQ(start.args, expected);
    EXPECT_EQ(read_file(folder / "arena" / std::string(KEYS_CONFIG)), key_config(KEY_BINDINGS));
    EXPECT_TRUE(output.lines.empty());
    follow_through_log(console_setting, output);
    EXPECT_EQ(output.lines,
              (std::vector<std::string>{
                  "[DEBUG] Cannot write the music keys into baseq3/q3a-launcher-keys.cfg"}));
    EXPECT_EQ(read_file(folder / "baseq3/q3a-launcher-keys.cfg"), "bind x quit\n");

    std::atomic<bool> ended{false};
    const std::unique_ptr<log_session> console = start.follow([&] { return ended.load(); });
    std::vector<std::string> seen;
    console->hand_back_to([&](const engine_event& e) {
        const auto& news = std::get<engine::from_log>(e);
        seen.push_back("followed " + std::get<engine_log::followed>(news.what).setup.mod);
    });
    folder.write("home/arena/qconsole.log", "logfile opened on Tue\n");
    ended = true;
    log_item item;
    while (console->next(item)) {
        if (const auto* line = std::get_if<std::string>(&item)) {
            seen.push_back(*line);
        } else {
            const auto& news = std::get<engine::from_log>(std::get<engine_event>(item));
            seen.push_back("found " + std::get<engine_log::found>(news.what).home);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"followed arena", "found " + home,
                                              "logfile opened on Tue"}));
}

// The server questions the step asks, carried out: only the asked server's reply counts, and a
// server that does not answer gets the question's patience, then nothing.
TEST(ServerQuestions, TheRepliesAreReadForTheStep) {
    status_server server("\\mapname\\ra3map1\\arena0\\Longest Yard",
                         "\\mapname\\oa_dm1\\game\\arena2");
    const server_address address{"127.0.0.1", server.port};
    const auto replied = [](const engine_event& e) {
        return std::get<engine_log::server_replied>(std::get<engine::from_log>(e).what);
    };
    const auto status =
        replied(ask_game_server({address, server_question::status, status_use::map_name}));
    EXPECT_EQ(status.use, status_use::map_name);
    ASSERT_TRUE(status.info);
    EXPECT_EQ(status.info->at("arena0"), "Longest Yard");
    const auto info = replied(ask_game_server({address, server_question::info}));
    ASSERT_TRUE(info.info);
    EXPECT_EQ(info.info->at("game"), "arena2");
    EXPECT_EQ(server.questions, 1);
    EXPECT_EQ(server.info_questions, 1);
    const server_address nobody{"127.0.0.1", static_cast<std::uint16_t>(server.port + 1)};
    EXPECT_FALSE(replied(ask_game_server({nobody, server_question::status})).info);
}

// A request the server leaves unanswered is sent again, half a second later, until a reply comes;
// a reply that comes twice, or after a stale reply to an earlier question, is taken once and
// right; a server that never answers is asked no more than its patience allows.
TEST(ServerQuestions, ALostRequestIsSentAgainAndOneReplyIsTaken) {
    struct case_ {
        const char* what;
        serving how;
        int requests;  // the server gets (at most, without a reply)
        bool replied;
    };
    const std::vector<case_> cases = {
        {"the first request lost", {.drop_first = 1}, 2, true},
        {"the first two requests lost", {.drop_first = 2}, 3, true},
        {"each reply twice", {.answer_twice = true}, 1, true},
        {"a lost request, then a stale reply and two right ones",
         {.drop_first = 1, .answer_twice = true, .stale_first = true},
         2,
         true},
        {"no reply", {.drop_first = 100}, 4, false},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.what);
        status_server server("\\mapname\\ra3map1\\arena0\\Longest Yard", "", c.how);
        const auto reply = std::get<engine_log::server_replied>(
            std::get<engine::from_log>(
                ask_game_server({{"127.0.0.1", server.port}, server_question::status}))
                .what);
        EXPECT_EQ(reply.info.has_value(), c.replied);
        if (reply.info) {
            EXPECT_EQ(reply.info->at("arena0"), "Longest Yard");
        }
        // Without a reply, the last request may still be on its way when the question ends.
        if (c.replied) {
            EXPECT_EQ(server.questions, c.requests);
        } else {
            EXPECT_LE(server.questions, c.requests);
        }
    }
}

// Through the step, as a player of the arena mod meets it on a map: the map's server leaves the
// first requests unanswered, or answers twice, and the map is classified once, and right.
TEST(ServerQuestions, TheMapIsClassifiedOnceWhateverTheServerLoses) {
    for (const serving how :
         {serving{.drop_first = 1}, serving{.drop_first = 2}, serving{.answer_twice = true}}) {
        SCOPED_TRACE(testing::Message()
                     << "dropped " << how.drop_first << ", twice " << how.answer_twice);
        status_server server("\\mapname\\ra3map1\\arena0\\Longest Yard", "\\game\\arena", how);
        test::step_driver d;
        d.use_playlist({"a.ogg", "b.ogg"});
        const auto from_log = [&](engine_log::news what) {
            d.deliver(events::engine_line{engine_event{engine::from_log{std::move(what)}}});
        };
        from_log(engine_log::followed{read_game_setup(
            {"+set", "fs_game", "arena", "+set", "net_port", std::to_string(server.port)})});
        // The step's server questions are asked of the stand-in, as the shell's worker asks them,
        // on the step's clock; nothing is typed.
        const auto run_for = [&](double seconds) {
            for (double t = 0; t < seconds; t += 0.1) {
                EXPECT_TRUE(d.sent.empty());
                const std::vector<action> asked = std::exchange(d.log_actions, {});
                for (const action& a : asked) {
                    if (const auto* ask = std::get_if<actions::ask_server>(&a))
                        d.deliver(events::engine_line{ask_game_server(*ask)});
                }
                d.advance(0.1);
            }
        };
        d.line("Loading vm file vm/ui.qvm...");
        run_for(5.0);
        ASSERT_TRUE(d.state.is_ra3());
        d.music.clear();
        d.line("Com_TouchMemory: 0 msec");
        run_for(6.0);
        const auto count = [&](const std::string& line) {
            return std::count(d.printed.begin(), d.printed.end(), line);
        };
        EXPECT_EQ(count("[DEBUG] RA3 map detected. Advancing track."), 1)
            << testing::PrintToString(d.printed);
        EXPECT_EQ(std::count_if(d.printed.begin(), d.printed.end(),
                                [](const std::string& line) {
                                    return line.starts_with("[DEBUG] No answer to");
                                }),
                  0);
        EXPECT_TRUE(d.state.is_ra3_map());
        EXPECT_EQ(d.music, std::vector<std::string>{"play b.ogg 0.5"});
    }
}

TEST(ServerQuestions, TheConfigGivesItsMusicVolume) {
    temp_dir folder;
    const auto config = folder.write("q3config.cfg", "seta s_musicvolume \"0.6\"\n");
    const auto volume = [](const engine_event& e) {
        return std::get<engine_log::config_read>(std::get<engine::from_log>(e).what).volume;
    };
    EXPECT_EQ(volume(read_engine_config(config.string())), "0.6");
    EXPECT_EQ(volume(read_engine_config((folder / "none.cfg").string())), std::nullopt);
}

}  // namespace
}  // namespace q3al
