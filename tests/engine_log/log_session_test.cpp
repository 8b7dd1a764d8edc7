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
#include <fstream>
#include <mutex>
#include <thread>

#include "harness/temp_dir.h"
#include "harness/wait.h"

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

// A game server on loopback that answers every status question with `info` and every info
// question with `game_info`, after a reply from another address that must not count.
class status_server {
  public:
    explicit status_server(std::string info, std::string game_info = "\\game\\arena")
        : info_(std::move(info)), game_info_(std::move(game_info)) {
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
        while (!stop_) {
            pollfd waiting{real_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) continue;
            char buffer[2048];
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t n = ::recvfrom(real_, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&from), &size);
            const std::string_view question(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
            std::string fake;
            std::string reply;
            if (question == STATUS_REQUEST) {
                ++questions;
                fake = std::string(STATUS_REPLY_HEADER) + "\\mapname\\fake\\arena0\\Fake\n";
                reply = std::string(STATUS_REPLY_HEADER) + info_ + "\n";
            } else if (question == INFO_REQUEST) {
                ++info_questions;
                fake = std::string(INFO_REPLY_HEADER) + "\\game\\fake";
                reply = std::string(INFO_REPLY_HEADER) + game_info_;
            } else {
                continue;
            }
            ::sendto(other_, fake.data(), fake.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                     size);
            ::sendto(real_, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                     size);
        }
    }

    const std::string info_;
    const std::string game_info_;
    int real_ = -1;
    int other_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A session in a game folder made the working folder, with a reader thread that collects the
// console lines.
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

    void start(std::uint16_t port) {
        const game_setup setup =
            read_game_setup({"+set", "fs_game", "arena", "+set", "fs_homepath",
                             (folder / "home").string(), "+set", "net_port", std::to_string(port)});
        // The engine's home, or the game folder, as Quake3e keeps it on Windows.
        session_ =
            std::make_unique<log_session>(setup, std::vector<std::string>{setup.home, ""},
                                          log_tail({log_path(), folder / "arena/qconsole.log"}),
                                          [this] { return ended_.load(); }, process_output());
        // Lines as they are; an answer found elsewhere as "answer KIND: VALUE".
        reader_ = std::thread([this] {
            console_item item;
            while (session_->next(item)) {
                std::string seen;
                if (const auto* line = std::get_if<std::string>(&item)) {
                    seen = *line;
                } else if (const auto* answer =
                               std::get_if<engine::answer>(&std::get<engine_event>(item))) {
                    const char* kinds[] = {"mod", "volume", "arena", "status"};
                    seen = std::string("answer ") + kinds[static_cast<int>(answer->kind)] + ": " +
                           answer->value;
                }
                std::lock_guard hold(mutex_);
                lines_.push_back(seen);
            }
            read_ended_ = true;
        });
    }
    std::filesystem::path log_path() const { return folder / "home/arena/qconsole.log"; }
    bool saw(const std::string& line) {
        return wait_until([&] {
            std::lock_guard hold(mutex_);
            return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
        });
    }

    temp_dir folder;
    std::unique_ptr<log_session> session_;
    std::atomic<bool> ended_{false};
    std::atomic<bool> read_ended_{false};

  private:
    std::filesystem::path previous_;
    std::thread reader_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST_F(LogSession, TheLogTheConfigAndTheServerAnswerAsTheConsoleWould) {
    status_server server("\\mapname\\ra3map1\\arena0\\Longest Yard");
    folder.write("home/arena/qconsole.log", "logfile opened on Mon\nan earlier session\n");
    start(server.port);

    folder.write("home/arena/qconsole.log",
                 "logfile opened on Tue\nLoading vm file vm/ui.qvm...\n"
                 "\"s_musicvolume\" is:\"0.4^7\" default:\"0.25^7\"\n");
    EXPECT_TRUE(saw("Loading vm file vm/ui.qvm..."));
    session_->write("fs_game\r\n");
    EXPECT_TRUE(saw("answer mod: arena"));
    // The start config's line answers the volume.
    session_->write("s_musicVolume\r\n");
    EXPECT_TRUE(saw("answer volume: 0.4"));

    // A map loads: its server is asked for its mod, and the config now answers the volume.
    append(log_path(), "Com_TouchMemory: 0 msec\n");
    EXPECT_TRUE(saw("Com_TouchMemory: 0 msec"));
    EXPECT_TRUE(wait_until([&] { return server.info_questions == 1; }));
    session_->write("arena0\r\n");
    EXPECT_TRUE(saw("answer arena: Longest Yard"));
    EXPECT_EQ(server.questions, 1);
    folder.write("home/arena/q3config.cfg", "seta s_musicvolume \"0.6\"\n");
    session_->write("s_musicVolume\r\n");
    EXPECT_TRUE(saw("answer volume: 0.6"));

    session_->write("echo;echo \"Playing: one.ogg\"\r\n");
    EXPECT_EQ(read_file(folder / "arena/q3a-launcher-message.cfg"),
              std::string(OWN_FILE_MARK) + "\necho\necho \"Playing: one.ogg\"\n");

    // The game ends: what its log still holds is read, then the reading ends.
    append(log_path(), "----- Client Shutdown -----\n");
    ended_ = true;
    EXPECT_TRUE(saw("----- Client Shutdown -----"));
    EXPECT_TRUE(wait_until([&] { return read_ended_.load(); }));
}

// Quake3e on Windows keeps its home in the game folder: its log is there, and so is its config.
// A mod chosen in its menu shows no search path; the first map's server names it.
TEST_F(LogSession, TheHomeIsWhereTheLogIsAndTheMapsServerNamesTheMod) {
    status_server server("\\mapname\\oa_dm1", "\\mapname\\oa_dm1\\game\\arena2");
    folder.write("home/arena/q3config.cfg", "seta s_musicvolume \"0.2\"\n");
    folder.write("arena/q3config.cfg", "seta s_musicvolume \"0.7\"\n");
    start(server.port);
    folder.write("arena/qconsole.log", "Loading dll file ui.\n");
    EXPECT_TRUE(saw("Loading dll file ui."));
    // No start config ran: after its patience the config answers.
    session_->write("s_musicvolume\r\n");
    EXPECT_TRUE(saw("answer volume: 0.7"));

    append(folder / "arena/qconsole.log", "----- FS_Startup -----\nLoading dll file ui.\n");
    EXPECT_TRUE(saw("----- FS_Startup -----"));
    session_->write("fs_game\r\n");
    append(folder / "arena/qconsole.log", "Com_TouchMemory: 0 msec\n");
    EXPECT_TRUE(saw("answer mod: arena2"));
}

TEST_F(LogSession, AServerThatDoesNotAnswerGetsNoAnswerLineAndCloseEndsTheReading) {
    status_server server("\\mapname\\ra3map1");
    start(static_cast<std::uint16_t>(server.port + 1));  // nothing listens there
    session_->write("arena0\r\n");
    session_->write("fs_game\r\n");
    EXPECT_TRUE(saw("answer mod: arena"));
    EXPECT_EQ(server.questions, 0);
    session_->close();
    EXPECT_TRUE(wait_until([&] { return read_ended_.load(); }));
}

}  // namespace
}  // namespace q3al
