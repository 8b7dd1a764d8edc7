// The rules of the console followed through the game's log, as a table: what the log, the game's
// config, the server's replies, the launcher's texts and the passing time bring in, and the
// console lines, diagnostics and requests that come out.
#include "engine_log/log_console.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/key_bindings.h"

namespace q3al {
namespace {

std::string status_reply(const std::string& info) {
    return std::string(STATUS_REPLY_HEADER) + info + "\n0 0 \"UnnamedPlayer\"\n";
}

struct input {
    enum class kind { log, text, config, no_config, status, no_status, info, no_info, later } what;
    std::string data;
    status_use use = status_use::arena;
    double seconds = 0;
};

input log(std::string bytes) { return {input::kind::log, std::move(bytes)}; }
input text(std::string t) { return {input::kind::text, std::move(t)}; }
input config(std::string content) { return {input::kind::config, std::move(content)}; }
input no_config() { return {input::kind::no_config, ""}; }
input arena_status(std::string info) {
    return {input::kind::status, status_reply(info), status_use::arena};
}
input map_status(std::string info) {
    return {input::kind::status, status_reply(info), status_use::map_name};
}
input raw_status(std::string reply) {
    return {input::kind::status, std::move(reply), status_use::arena};
}
input no_status() { return {input::kind::no_status, ""}; }
input info(std::string info) { return {input::kind::info, std::string(INFO_REPLY_HEADER) + info}; }
input no_info() { return {input::kind::no_info, ""}; }
// The time moves on by `seconds`, and the console looks at it.
input later(double seconds) { return {input::kind::later, "", status_use::arena, seconds}; }

std::string describe(const log_request& request) {
    if (const auto* write = std::get_if<log_requests::write_file>(&request)) {
        return "write " + write->path + ":\n" + write->content;
    }
    if (const auto* read = std::get_if<log_requests::read_config>(&request))
        return "read " + read->path;
    if (const auto* query = std::get_if<log_requests::query_info>(&request))
        return "info " + query->to.host + ":" + std::to_string(query->to.port);
    const auto& query = std::get<log_requests::query_status>(request);
    return "status " + query.to.host + ":" + std::to_string(query.to.port) +
           (query.use == status_use::arena ? " arena" : " map");
}

// A line of the log as it is, an answer found elsewhere as "answer KIND: VALUE".
std::string describe(const console_item& item) {
    if (const auto* line = std::get_if<std::string>(&item)) return *line;
    const auto* answer = std::get_if<engine::answer>(&std::get<engine_event>(item));
    if (answer == nullptr) return "another event";
    const char* kinds[] = {"mod", "volume", "arena", "status"};
    return std::string("answer ") + kinds[static_cast<int>(answer->kind)] + ": " + answer->value;
}

struct rule_case {
    const char* name;
    std::vector<std::string> args;
    std::vector<input> inputs;
    std::vector<std::string> items;  // see describe()
    std::vector<std::string> requests = {};
    std::vector<std::string> diagnostics = {};
};

const std::string MARK = std::string(OWN_FILE_MARK) + "\n";
const std::vector<std::string> ARENA = {"+set", "fs_game", "arena", "+set", "fs_homepath", "H"};
const std::string SEARCH_PATH = "We are looking in the current search path:\n";
// The start config's line, and the forms the engines print it in.
const std::string START_VOLUME = "\"s_musicvolume\" is:\"0.3^7\" default:\"0.25^7\"";
const std::string ANSWER_03 = "answer volume: 0.3";
// Quake3e in the game's menu: a mod chosen there restarts the file system and loads the
// interface again, with no search path.
const std::vector<std::string> QUAKE3E_BASE = {"+set", "fs_basegame", "baseoa"};
const std::string MENU_MOD_CHANGE =
    "Loading dll file ui.\n----- FS_Startup -----\n...loaded in 12 milliseconds\n"
    "5435 files in 9 pk3 files\nLoading dll file ui.\n";

const std::vector<rule_case> CASES = {
    {"LogLinesPassOnWholeAndATailWaitsForItsEnd",
     ARENA,
     {log("Loading vm file vm/ui.qvm...\r\nCom_Touch"), log("Memory: 0 msec\nhalf")},
     {"Loading vm file vm/ui.qvm...\r", "Com_TouchMemory: 0 msec"},
     {"info 127.0.0.1:27960"}},
    {"TheModOfTheCommandLineAnswersFsGame",
     ARENA,
     {text("fs_game")},
     {"answer mod: arena"}},
    {"WithoutAModTheBaseGameAnswersEmpty",
     {"+set", "com_basegame", "baseoa"},
     {text("fs_game")},
     {"answer mod: "}},
    {"AFileSystemRestartNamesTheNewMod",
     {"+set", "com_basegame", "baseoa"},
     {log(SEARCH_PATH + "C:\\users\\me\\AppData\\Roaming\\Quake3\\arena2\nZ:\\game\\arena2\n"),
      text("fs_game")},
     {"We are looking in the current search path:",
      "C:\\users\\me\\AppData\\Roaming\\Quake3\\arena2", "Z:\\game\\arena2",
      "answer mod: arena2"}},
    {"OnAPureServerThePackagesComeBeforeTheModsFolder",
     {"+set", "com_basegame", "baseoa"},
     {log(SEARCH_PATH + "Z:\\game\\baseoa\\pak0.pk3 (1042 files)\non the pure list\n"
                        "C:\\users\\me\\AppData\\Roaming\\Quake3\\arena\n"),
      text("fs_game")},
     {"We are looking in the current search path:", "Z:\\game\\baseoa\\pak0.pk3 (1042 files)",
      "on the pure list", "C:\\users\\me\\AppData\\Roaming\\Quake3\\arena",
      "answer mod: arena"}},
    {"ARestartIntoTheBaseGameLeavesTheMod",
     {"+set", "fs_game", "arena", "+set", "com_basegame", "baseoa"},
     {log(SEARCH_PATH + "/home/me/.q3a/baseoa/\n"), text("fs_game")},
     {"We are looking in the current search path:", "/home/me/.q3a/baseoa/",
      "answer mod: "}},
    {"TheVolumeIsReadFromTheModsConfig",
     ARENA,
     {text("s_musicvolume"), later(2.0),
      config("seta s_volume \"0.8\"\nseta s_musicvolume \"0.5\"\r\n"), text("s_musicVolume"),
      config("SETA S_MUSICVOLUME \"0.1\"\n")},
     {"answer volume: 0.5",
      "answer volume: 0.1"},
     {"read H/arena/q3config.cfg", "read H/arena/q3config.cfg"}},
    {"AConfigWithoutTheVolumeOrNoConfigAnswersNothing",
     ARENA,
     {log("Com_TouchMemory: 0 msec\n"), text("s_musicvolume"), config("seta s_volume \"0.8\"\n"),
      text("s_musicvolume"), no_config(), text("s_musicvolume"),
      config("seta s_musicvolume \"0\"5\"\n")},
     {"Com_TouchMemory: 0 msec"},
     {"info 127.0.0.1:27960", "read H/arena/q3config.cfg", "read H/arena/q3config.cfg",
      "read H/arena/q3config.cfg"}},
    {"TheStartConfigsLineAnswersTheVolume",
     ARENA,
     {log(START_VOLUME + "\r\n"), text("s_musicVolume")},
     {START_VOLUME + "\r", ANSWER_03}},
    {"AQuestionBeforeTheStartConfigsLineIsAnsweredByIt",
     ARENA,
     {text("s_musicvolume"), later(1.9),
      log("execing q3a-launcher-keys.cfg\n" + START_VOLUME + "\n"), later(1.0)},
     {"execing q3a-launcher-keys.cfg", START_VOLUME}},
    {"WithoutTheStartConfigsLineTheConfigAnswersAfterTwoSeconds",
     ARENA,
     {text("s_musicvolume"), later(1.5), later(0.5), config("seta s_musicvolume \"0.5\"\n"),
      text("s_musicvolume")},
     {"answer volume: 0.5"},
     {"read H/arena/q3config.cfg", "read H/arena/q3config.cfg"}},
    {"AKeysLineComesWithTheVolumeBeforeIt",
     ARENA,
     {log(START_VOLUME + "\n----- FS_Startup -----\n\"s_musicVolume\" is:\"0.7^7\", the default\n"
                         "]\\nexttrack\n"),
      text("s_musicvolume")},
     {START_VOLUME, "----- FS_Startup -----", "\"s_musicVolume\" is:\"0.7^7\", the default",
      "]\\nexttrack", "answer volume: 0.7"}},
    // Quake3e writes its config at a file-system restart and at every map load: from then on it
    // is newer than the engine's last line, which still answers where the config holds no volume.
    {"AFileSystemRestartOrAMapLoadMakesTheConfigNewer",
     ARENA,
     {log(START_VOLUME + "\n----- FS_Startup -----\n"), text("s_musicvolume"),
      config("seta s_musicvolume \"0.6\"\n"), log(START_VOLUME + "\nCom_TouchMemory: 12 msec\n"),
      text("s_musicvolume"), no_config()},
     {START_VOLUME, "----- FS_Startup -----", "answer volume: 0.6",
      START_VOLUME, "Com_TouchMemory: 12 msec", ANSWER_03},
     {"read H/arena/q3config.cfg", "info 127.0.0.1:27960", "read H/arena/q3config.cfg"}},
    {"OnlyAWholeVolumeLineIsTheEngines",
     ARENA,
     {log("\"s_musicvolume\" is:\"0.9^7\" default:\"0.25^7\" and more\n"
          "\"s_musicvolume\" is:\"0.9^7\"^7 connected\n"),
      text("s_musicvolume")},
     {"\"s_musicvolume\" is:\"0.9^7\" default:\"0.25^7\" and more",
      "\"s_musicvolume\" is:\"0.9^7\"^7 connected"}},
    {"AModChosenInTheMenuIsLearntFromTheServerOfTheFirstMap",
     QUAKE3E_BASE,
     {log(MENU_MOD_CHANGE), text("fs_game"), later(1.0), log("Com_TouchMemory: 0 msec\n"),
      info("\\challenge\\q3al\\mapname\\oa_dm1\\game\\arena\\gametype\\0"), text("fs_game")},
     {"Loading dll file ui.", "----- FS_Startup -----", "...loaded in 12 milliseconds",
      "5435 files in 9 pk3 files", "Loading dll file ui.", "Com_TouchMemory: 0 msec",
      "answer mod: arena", "answer mod: arena"},
     {"info 127.0.0.1:27960"}},
    {"AtStartTheFileSystemIsTheCommandLinesAndTheAnswerComesAtOnce",
     ARENA,
     {log("----- FS_Startup -----\nLoading dll file ui.\n"), text("fs_game")},
     {"----- FS_Startup -----", "Loading dll file ui.",
      "answer mod: arena"}},
    {"AHeldModAnswerWaitsThreeSecondsAtMost",
     QUAKE3E_BASE,
     {log(MENU_MOD_CHANGE), text("fs_game"), later(2.5), text("fs_game"), later(0.5)},
     {"Loading dll file ui.", "----- FS_Startup -----", "...loaded in 12 milliseconds",
      "5435 files in 9 pk3 files", "Loading dll file ui.", "answer mod: "}},
    {"TheSearchPathAnswersAHeldModQuestion",
     QUAKE3E_BASE,
     {log("Loading vm file vm/ui.qvm...\n----- FS_Startup -----\n"), text("fs_game"),
      log(SEARCH_PATH + "Z:\\game\\arena\n")},
     {"Loading vm file vm/ui.qvm...", "----- FS_Startup -----",
      "We are looking in the current search path:", "answer mod: arena",
      "Z:\\game\\arena"}},
    {"AServerOfTheBaseGameNamesNoGame",
     ARENA,
     {log("Loading vm file vm/ui.qvm...\n----- FS_Startup -----\nCom_TouchMemory: 0 msec\n"),
      text("fs_game"), info("\\mapname\\q3dm17\\gametype\\0")},
     {"Loading vm file vm/ui.qvm...", "----- FS_Startup -----", "Com_TouchMemory: 0 msec",
      "answer mod: "},
     {"info 127.0.0.1:27960"}},
    {"AGameThatIsNoFolderNameOrNoReplyLeavesTheModAsItWas",
     ARENA,
     {log("Loading vm file vm/ui.qvm...\n----- FS_Startup -----\nCom_TouchMemory: 0 msec\n"),
      text("fs_game"), info("\\game\\../../x"), log("----- FS_Startup -----\n"), text("fs_game"),
      no_info()},
     {"Loading vm file vm/ui.qvm...", "----- FS_Startup -----", "Com_TouchMemory: 0 msec",
      "answer mod: arena", "----- FS_Startup -----",
      "answer mod: arena"},
     {"info 127.0.0.1:27960"}},
    {"OnlyAWholeMapLoadLineAsksTheServer",
     ARENA,
     {log("Com_TouchMemory: 0 msec^7 connected\nCom_TouchMemory: x msec\n")},
     {"Com_TouchMemory: 0 msec^7 connected", "Com_TouchMemory: x msec"}},
    {"TheArenaComesFromTheOwnServersStatus",
     ARENA,
     {text("arena0"),
      arena_status("\\mapname\\ra3map1\\arena0\\The ^1Long^7 Arena\\g_gametype\\8")},
     {"answer arena: The ^1Long^7 Arena"},
     {"status 127.0.0.1:27960 arena"}},
    {"WithoutArenaNamesEachMapIsItsOwnArenaAndThatIsToldOnce",
     ARENA,
     {text("arena0"), arena_status("\\mapname\\oa_dm1\\sv_hostname\\noname"), text("arena0"),
      arena_status("\\mapname\\oa_dm2")},
     {"answer arena: oa_dm1", "answer arena: oa_dm2"},
     {"status 127.0.0.1:27960 arena", "status 127.0.0.1:27960 arena"},
     {std::string(NO_ARENA_NAMES)}},
    {"TheServerStatusGivesTheMapName",
     ARENA,
     {text("serverstatus"), map_status("\\sv_hostname\\x\\mapname\\ra3map11")},
     {"answer status: ra3map11"},
     {"status 127.0.0.1:27960 map"}},
    {"NoReplyOrNoStatusReplyAnswersNothing",
     ARENA,
     {text("arena0"), no_status(), text("arena0"),
      raw_status("\xff\xff\xff\xffinfoResponse\n\\mapname\\x\n"), text("arena0"),
      raw_status(status_reply("\\mapname\\" + std::string(MAX_STATUS_REPLY, 'x'))), text("arena0"),
      arena_status("\\sv_hostname\\noname")},
     {},
     {"status 127.0.0.1:27960 arena", "status 127.0.0.1:27960 arena",
      "status 127.0.0.1:27960 arena", "status 127.0.0.1:27960 arena"}},
    {"TheOwnServerIsOnTheCommandLinesPortOrTheOneItOpened",
     {"+set", "fs_game", "arena", "+set", "net_port", "27961"},
     {text("arena0"), log("Opening IP socket: 0.0.0.0:27962\n"), text("arena0")},
     {"Opening IP socket: 0.0.0.0:27962"},
     {"status 127.0.0.1:27961 arena", "status 127.0.0.1:27962 arena"}},
    {"AJoinedServerIsAskedUntilTheOwnOneStartsAgain",
     ARENA,
     {log("ra3.example resolved to 192.0.2.7:27963\n"), text("arena0"),
      log("------ Server Initialization ------\n"), text("arena0")},
     {"ra3.example resolved to 192.0.2.7:27963", "------ Server Initialization ------"},
     {"status 192.0.2.7:27963 arena", "status 127.0.0.1:27960 arena"}},
    {"ChatThatLooksLikeAConnectionChangesNothing",
     ARENA,
     {log("Name^7: ^2resolved to 192.0.2.7:27963\n"), log("x resolved to 192.0.2.7:27963 now\n"),
      text("arena0")},
     {"Name^7: ^2resolved to 192.0.2.7:27963", "x resolved to 192.0.2.7:27963 now"},
     {"status 127.0.0.1:27960 arena"}},
    {"AServerWithoutAnIPv4AddressIsNotAsked",
     ARENA,
     {log("ra3.example resolved to [2001:db8::7]:27960\n"), text("arena0"), text("serverstatus")},
     {"ra3.example resolved to [2001:db8::7]:27960"}},
    {"MessagesAreWrittenForTheKeysToShow",
     ARENA,
     {text("s_musicvolume;echo;echo;echo;echo \"Playing: M\xc3\xb6tley; Crue.ogg\""),
      text("echo _musicmode shuffle")},
     {},
     {"write arena/q3a-launcher-message.cfg:\n" + MARK +
          "echo\necho\necho\necho \"Playing: M\xc3\xb6tley; Crue.ogg\"\n",
      "write arena/q3a-launcher-message.cfg:\n" + MARK + "echo _musicmode shuffle\n"}},
    {"TheKeyBindingsNeedNoTyping", ARENA, {text(KEY_BINDINGS)}, {}},
};

class LogConsoleRules : public testing::TestWithParam<rule_case> {};

TEST_P(LogConsoleRules, Hold) {
    const rule_case& c = GetParam();
    log_console console(read_game_setup(c.args));
    log_console_output out;
    log_console::clock::time_point now{};
    for (const input& in : c.inputs) {
        switch (in.what) {
            case input::kind::log:
                console.on_log(in.data, out);
                break;
            case input::kind::text:
                console.on_text(in.data, now, out);
                break;
            case input::kind::later:
                now += std::chrono::duration_cast<log_console::clock::duration>(
                    std::chrono::duration<double>(in.seconds));
                console.on_clock(now, out);
                break;
            case input::kind::info:
                console.on_info(in.data, out);
                break;
            case input::kind::no_info:
                console.on_info(std::nullopt, out);
                break;
            case input::kind::config:
                console.on_config(in.data, out);
                break;
            case input::kind::no_config:
                console.on_config(std::nullopt, out);
                break;
            case input::kind::status:
                console.on_status(in.use, in.data, out);
                break;
            case input::kind::no_status:
                console.on_status(in.use, std::nullopt, out);
                break;
        }
    }
    std::vector<std::string> requests;
    for (const log_request& request : out.requests) requests.push_back(describe(request));
    std::vector<std::string> items;
    for (const console_item& item : out.items) items.push_back(describe(item));
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(out.diagnostics, c.diagnostics);
}

INSTANTIATE_TEST_SUITE_P(Table, LogConsoleRules, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<rule_case>& info) {
                             return info.param.name;
                         });

// Each key keeps its text and shows its own message file in the same frame: the launcher writes
// that file before the press, so the press shows its own outcome.
TEST(LogConsole, EachKeyShowsItsOwnMessageFile) {
    EXPECT_EQ(key_config(KEY_BINDINGS),
              MARK +
                  "bind [ \"s_musicvolume; echo ]\\prevtrack; exec q3a-launcher-prev.cfg\"\n"
                  "bind ] \"s_musicvolume; echo ]\\nexttrack; exec q3a-launcher-next.cfg\"\n"
                  "bind \\ \"s_musicvolume; echo ]\\musicmode; exec q3a-launcher-mode.cfg\"\n"
                  "bind ' \"s_musicvolume; echo ]\\pausetrack; exec q3a-launcher-pause.cfg\"\n"
                  "s_musicvolume\n");
}

// Only the files whose message changed are written, in the mod's folder, one command a line.
TEST(LogConsole, TheKeysFilesAreWrittenWhenTheirMessageChanges) {
    log_console console(read_game_setup({"+set", "fs_game", "arena"}));
    const auto written = [&](const key_messages& keys) {
        log_console_output out;
        console.on_key_messages(keys, out);
        std::map<std::string, std::string> files;
        for (const log_request& request : out.requests) {
            const auto& write = std::get<log_requests::write_file>(request);
            files[std::filesystem::path(write.path).filename().string()] = write.content;
        }
        return files;
    };
    key_messages keys{"echo;echo;echo;echo \"Playing: a\"", "echo;echo;echo;echo \"Playing: b; c\"",
                      "echo _musicmode loop", "echo \"Paused: c\""};
    const auto first = written(keys);
    EXPECT_EQ(first.size(), 4u);
    EXPECT_EQ(first.at("q3a-launcher-next.cfg"), MARK + "echo\necho\necho\necho \"Playing: b; c\"\n");
    EXPECT_EQ(first.at("q3a-launcher-pause.cfg"), MARK + "echo \"Paused: c\"\n");
    keys.next = "echo;echo;echo;echo \"Playing: c\"";
    const auto second = written(keys);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second.begin()->first, "q3a-launcher-next.cfg");
    EXPECT_TRUE(written(keys).empty());
}

TEST(LogConsole, OnlyTheLaunchersOwnFilesAreReplaced) {
    EXPECT_TRUE(may_replace(std::nullopt));
    EXPECT_TRUE(may_replace(MARK + "echo old\n"));
    EXPECT_FALSE(may_replace(std::string_view("bind ] \"echo mine\"\n")));
    EXPECT_FALSE(may_replace(std::string_view("")));
}

TEST(LogConsole, TheCommandLineSaysWhereTheGameKeepsItsFiles) {
    const game_setup setup =
        read_game_setup({"+set", "fs_game", "arena", "+SETA", "FS_GAME", "arena2", "+set",
                         "com_basegame", "baseoa", "+set", "net_port", "x", "+map", "ra3map1"});
    EXPECT_EQ(setup.mod, "arena2");
    EXPECT_EQ(setup.base_game, "baseoa");
    EXPECT_EQ(setup.port, DEFAULT_GAME_PORT);
    EXPECT_EQ(read_game_setup({"+set", "fs_game", "BaseQ3"}).mod, "");
    const game_setup quake3e =
        read_game_setup({"+set", "fs_basegame", "baseoa", "+set", "fs_game", "BaseOA"});
    EXPECT_EQ(quake3e.base_game, "baseoa");
    EXPECT_EQ(quake3e.mod, "");
    EXPECT_EQ(log_console_arguments(),
              (std::vector<std::string>{"+set", "logfile", "2", "+exec", "q3a-launcher-keys.cfg"}));
}

}  // namespace
}  // namespace q3al
