// The rules of an engine followed through its log (Windows), as a table on a clock the test moves:
// the log's lines as the reader posts them, the texts the launcher sends, the config and the
// server's replies as the device's worker reports them, and the passing time go in; the answers
// the step takes as the console's, its diagnostics and its actions (files written, the config
// read, servers asked) come out. The device's own forms (the command line, the keys file, the
// replies and the config) are checked at the end.
#include "engine_log/log_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/engine_lines.h"
#include "core/key_bindings.h"
#include "core/log_following.h"
#include "core/moments.h"
#include "core/questions.h"
#include "core/step.h"
#include "harness/step_driver.h"

namespace q3al {
namespace {

std::string status_reply(const std::string& info) {
    return std::string(STATUS_REPLY_HEADER) + info + "\n0 0 \"UnnamedPlayer\"\n";
}

struct input {
    enum class kind {
        log,
        question,
        message,
        config,
        no_config,
        status,
        no_status,
        info,
        no_info,
        later
    } what;
    std::string data;
    status_use use = status_use::arena;
    double seconds = 0;
    question_kind question = question_kind::mod;
    text_role role = text_role::other;
};

input log(std::string bytes) { return {input::kind::log, std::move(bytes)}; }
// The launcher asks the engine, which reads nothing typed: the log's rules take the question.
input ask(question_kind kind) { return {input::kind::question, "", status_use::arena, 0, kind}; }
// A message of the launcher's to the player, sent in a step of its own.
input message(std::string text, text_role role = text_role::other) {
    return {input::kind::message, std::move(text), status_use::arena, 0, question_kind::mod, role};
}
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
// The time moves on by `seconds`; the timers due on the way fall due at their moment.
input later(double seconds) { return {input::kind::later, "", status_use::arena, seconds}; }

engine_event news(engine_log::news what) { return engine::from_log{std::move(what)}; }

// The rules alone, as the step runs them: what they answer, say and ask for, with their timers
// on a clock the test moves.
class log_rules {
  public:
    explicit log_rules(const std::vector<std::string>& args) {
        tell(news(engine_log::followed{read_game_setup(args)}));
    }

    void tell(const engine_event& e) {
        action_list out;
        step_context step{state, now_, out};
        take(follow_log(step, e), out);
    }
    void ask(question_kind kind) {
        action_list out;
        step_context step{state, now_, out};
        take(put_to_log(step, kind), out);
    }
    // As the step sends a message where the engine is followed through its log.
    void send(const std::string& text, text_role role) {
        action_list out;
        out.write_messages_to(message_path(*state.log));
        out.send(text, role);
        take({}, out);
    }
    // The log's bytes, line by line as the reader frames and trims them and the shell classifies
    // them: only the lines the launcher follows reach the step.
    void log(std::string_view bytes) {
        while (!bytes.empty()) {
            const std::size_t end = bytes.find('\n');
            if (end == std::string_view::npos) break;
            std::string_view line = bytes.substr(0, end);
            bytes.remove_prefix(end + 1);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.remove_suffix(1);
            if (auto e = followed_engine_line(line)) tell(e->what);
        }
    }
    void later(double seconds) {
        const steady_time until = now_ + std::chrono::duration_cast<steady_time::duration>(
                                             std::chrono::duration<double>(seconds));
        for (;;) {
            const auto next =
                std::min_element(timers_.begin(), timers_.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
            if (next == timers_.end() || next->first > until) break;
            const timer_purpose purpose = next->second;
            now_ = next->first;
            timers_.erase(next);
            // As the step does: a wait that a newer one or an answer has ended does nothing.
            if (!still_counts(state, purpose.moment)) continue;
            action_list out;
            step_context step{state, now_, out};
            take(on_log_patience(step, purpose), out);
        }
        now_ = until;
    }

    launcher_state state{1};
    std::vector<std::string> answers;  // "answer KIND: VALUE"
    std::vector<std::string> requests;
    std::vector<std::string> printed;

  private:
    void take(const std::vector<engine::answer>& found, action_list& out) {
        const char* kinds[] = {"mod", "volume", "arena", "status"};
        for (const engine::answer& a : found)
            answers.push_back(std::string("answer ") + kinds[static_cast<int>(a.kind)] + ": " +
                              a.value);
        for (const action& a : take_stamped(out, state)) {
            if (const auto* write = std::get_if<actions::write_file>(&a)) {
                requests.push_back("write " + write->path + ":\n" + write->content);
            } else if (const auto* read = std::get_if<actions::read_config>(&a)) {
                requests.push_back("read " + read->path);
            } else if (const auto* ask = std::get_if<actions::ask_server>(&a)) {
                requests.push_back((ask->question == server_question::info ? "info " : "status ") +
                                   ask->to.host + ":" + std::to_string(ask->to.port) +
                                   (ask->question == server_question::info ? ""
                                    : ask->use == status_use::arena        ? " arena"
                                                                           : " map"));
            } else if (const auto* print = std::get_if<actions::print>(&a)) {
                printed.push_back(print->line);
            } else if (const auto* timer = std::get_if<actions::set_timer>(&a)) {
                timers_.emplace_back(now_ + std::chrono::duration_cast<steady_time::duration>(
                                                std::chrono::duration<double>(timer->seconds)),
                                     timer->purpose);
            }
        }
    }

    steady_time now_{};
    std::vector<std::pair<steady_time, timer_purpose>> timers_;
};

struct rule_case {
    const char* name;
    std::vector<std::string> args;
    std::vector<input> inputs;
    std::vector<std::string> answers;  // "answer KIND: VALUE"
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
    {"AMapLoadAsksItsServerForTheMod",
     ARENA,
     {log("Loading vm file vm/ui.qvm...\r\nCom_TouchMemory: 0 msec\n")},
     {},
     {"info 127.0.0.1:27960"}},
    {"TheModOfTheCommandLineAnswersFsGame",
     ARENA,
     {ask(question_kind::mod)},
     {"answer mod: arena"}},
    {"WithoutAModTheBaseGameAnswersEmpty",
     {"+set", "com_basegame", "baseoa"},
     {ask(question_kind::mod)},
     {"answer mod: "}},
    {"AFileSystemRestartNamesTheNewMod",
     {"+set", "com_basegame", "baseoa"},
     {log(SEARCH_PATH + "C:\\users\\me\\AppData\\Roaming\\Quake3\\arena2\nZ:\\game\\arena2\n"),
      ask(question_kind::mod)},
     {"answer mod: arena2"}},
    {"OnAPureServerThePackagesComeBeforeTheModsFolder",
     {"+set", "com_basegame", "baseoa"},
     {log(SEARCH_PATH + "Z:\\game\\baseoa\\pak0.pk3 (1042 files)\non the pure list\n"
                        "C:\\users\\me\\AppData\\Roaming\\Quake3\\arena\n"),
      ask(question_kind::mod)},
     {"answer mod: arena"}},
    {"ARestartIntoTheBaseGameLeavesTheMod",
     {"+set", "fs_game", "arena", "+set", "com_basegame", "baseoa"},
     {log(SEARCH_PATH + "/home/me/.q3a/baseoa/\n"), ask(question_kind::mod)},
     {"answer mod: "}},
    {"APathOutsideTheListingNamesNoMod",
     {"+set", "fs_game", "arena", "+set", "com_basegame", "baseoa"},
     {log(SEARCH_PATH + "----- FS_Startup -----\nZ:\\game\\baseoa\n"), ask(question_kind::mod)},
     {"answer mod: arena"}},
    {"TheVolumeIsReadFromTheModsConfig",
     ARENA,
     {ask(question_kind::volume), later(2.0),
      config("seta s_volume \"0.8\"\nseta s_musicvolume \"0.5\"\r\n"), ask(question_kind::volume),
      config("SETA S_MUSICVOLUME \"0.1\"\n")},
     {"answer volume: 0.5", "answer volume: 0.1"},
     {"read H/arena/q3config.cfg", "read H/arena/q3config.cfg"}},
    {"AConfigWithoutTheVolumeOrNoConfigAnswersNothing",
     ARENA,
     {log("Com_TouchMemory: 0 msec\n"), ask(question_kind::volume),
      config("seta s_volume \"0.8\"\n"), ask(question_kind::volume), no_config(),
      ask(question_kind::volume), config("seta s_musicvolume \"0\"5\"\n")},
     {},
     {"info 127.0.0.1:27960", "read H/arena/q3config.cfg", "read H/arena/q3config.cfg",
      "read H/arena/q3config.cfg"}},
    {"TheStartConfigsLineAnswersTheVolume",
     ARENA,
     {log(START_VOLUME + "\r\n"), ask(question_kind::volume)},
     {ANSWER_03}},
    // The line itself is the answer, taken as the console's.
    {"AQuestionBeforeTheStartConfigsLineIsAnsweredByIt",
     ARENA,
     {ask(question_kind::volume), later(1.9),
      log("execing q3a-launcher-keys.cfg\n" + START_VOLUME + "\n"), later(1.0)},
     {}},
    {"WithoutTheStartConfigsLineTheConfigAnswersAfterTwoSeconds",
     ARENA,
     {ask(question_kind::volume), later(1.5), later(0.5), config("seta s_musicvolume \"0.5\"\n"),
      ask(question_kind::volume)},
     {"answer volume: 0.5"},
     {"read H/arena/q3config.cfg", "read H/arena/q3config.cfg"}},
    {"AKeysLineComesWithTheVolumeBeforeIt",
     ARENA,
     {log(START_VOLUME + "\n----- FS_Startup -----\n\"s_musicVolume\" is:\"0.7^7\", the default\n"
                         "]\\nexttrack\n"),
      ask(question_kind::volume)},
     {"answer volume: 0.7"}},
    // Quake3e writes its config at a file-system restart and at every map load: from then on it
    // is newer than the engine's last line, which still answers where the config holds no volume.
    {"AFileSystemRestartOrAMapLoadMakesTheConfigNewer",
     ARENA,
     {log(START_VOLUME + "\n----- FS_Startup -----\n"), ask(question_kind::volume),
      config("seta s_musicvolume \"0.6\"\n"), log(START_VOLUME + "\nCom_TouchMemory: 12 msec\n"),
      ask(question_kind::volume), no_config()},
     {"answer volume: 0.6", ANSWER_03},
     {"read H/arena/q3config.cfg", "info 127.0.0.1:27960", "read H/arena/q3config.cfg"}},
    {"OnlyAWholeVolumeLineIsTheEngines",
     ARENA,
     {log("\"s_musicvolume\" is:\"0.9^7\" default:\"0.25^7\" and more\n"
          "\"s_musicvolume\" is:\"0.9^7\"^7 connected\n"),
      ask(question_kind::volume)},
     {}},
    {"AModChosenInTheMenuIsLearntFromTheServerOfTheFirstMap",
     QUAKE3E_BASE,
     {log(MENU_MOD_CHANGE), ask(question_kind::mod), later(1.0), log("Com_TouchMemory: 0 msec\n"),
      info("\\challenge\\q3al\\mapname\\oa_dm1\\game\\arena\\gametype\\0"),
      ask(question_kind::mod)},
     {"answer mod: arena", "answer mod: arena"},
     {"info 127.0.0.1:27960"}},
    {"AtStartTheFileSystemIsTheCommandLinesAndTheAnswerComesAtOnce",
     ARENA,
     {log("----- FS_Startup -----\nLoading dll file ui.\n"), ask(question_kind::mod)},
     {"answer mod: arena"}},
    {"AHeldModAnswerWaitsThreeSecondsAtMost",
     QUAKE3E_BASE,
     {log(MENU_MOD_CHANGE), ask(question_kind::mod), later(2.5), ask(question_kind::mod),
      later(0.49)},
     {}},
    {"AHeldModAnswerIsGivenWhenItsPatienceRunsOut",
     QUAKE3E_BASE,
     {log(MENU_MOD_CHANGE), ask(question_kind::mod), later(2.5), ask(question_kind::mod),
      later(0.5), later(5.0)},
     {"answer mod: "}},
    {"TheSearchPathAnswersAHeldModQuestion",
     QUAKE3E_BASE,
     {log("Loading vm file vm/ui.qvm...\n----- FS_Startup -----\n"), ask(question_kind::mod),
      log(SEARCH_PATH + "Z:\\game\\arena\n"), later(5.0)},
     {"answer mod: arena"}},
    {"AServerOfTheBaseGameNamesNoGame",
     ARENA,
     {log("Loading vm file vm/ui.qvm...\n----- FS_Startup -----\nCom_TouchMemory: 0 msec\n"),
      ask(question_kind::mod), info("\\mapname\\q3dm17\\gametype\\0")},
     {"answer mod: "},
     {"info 127.0.0.1:27960"}},
    {"AGameThatIsNoFolderNameOrNoReplyLeavesTheModAsItWas",
     ARENA,
     {log("Loading vm file vm/ui.qvm...\n----- FS_Startup -----\nCom_TouchMemory: 0 msec\n"),
      ask(question_kind::mod), info("\\game\\../../x"), log("----- FS_Startup -----\n"),
      ask(question_kind::mod), no_info()},
     {"answer mod: arena", "answer mod: arena"},
     {"info 127.0.0.1:27960"}},
    {"OnlyAWholeMapLoadLineAsksTheServer",
     ARENA,
     {log("Com_TouchMemory: 0 msec^7 connected\nCom_TouchMemory: x msec\n")},
     {}},
    {"TheArenaComesFromTheOwnServersStatus",
     ARENA,
     {ask(question_kind::arena),
      arena_status("\\mapname\\ra3map1\\arena0\\The ^1Long^7 Arena\\g_gametype\\8")},
     {"answer arena: The ^1Long^7 Arena"},
     {"status 127.0.0.1:27960 arena"}},
    {"WithoutArenaNamesEachMapIsItsOwnArenaAndThatIsToldOnce",
     ARENA,
     {ask(question_kind::arena), arena_status("\\mapname\\oa_dm1\\sv_hostname\\noname"),
      ask(question_kind::arena), arena_status("\\mapname\\oa_dm2")},
     {"answer arena: oa_dm1", "answer arena: oa_dm2"},
     {"status 127.0.0.1:27960 arena", "status 127.0.0.1:27960 arena"},
     {std::string(NO_ARENA_NAMES)}},
    {"TheServerStatusGivesTheMapName",
     ARENA,
     {ask(question_kind::status), map_status("\\sv_hostname\\x\\mapname\\ra3map11")},
     {"answer status: ra3map11"},
     {"status 127.0.0.1:27960 map"}},
    {"NoReplyOrNoStatusReplyAnswersNothing",
     ARENA,
     {ask(question_kind::arena), no_status(), ask(question_kind::arena),
      raw_status("\xff\xff\xff\xffinfoResponse\n\\mapname\\x\n"), ask(question_kind::arena),
      raw_status(status_reply("\\mapname\\" + std::string(MAX_STATUS_REPLY, 'x'))),
      ask(question_kind::arena), arena_status("\\sv_hostname\\noname")},
     {},
     {"status 127.0.0.1:27960 arena", "status 127.0.0.1:27960 arena",
      "status 127.0.0.1:27960 arena", "status 127.0.0.1:27960 arena"}},
    // A server that does not answer: its questions wait their patience each on the worker, a few
    // at a time; once one has had its answer (or none), the next may go.
    {"NoMoreThanFourServerQuestionsWaitAtOnce",
     ARENA,
     {ask(question_kind::arena), ask(question_kind::arena), ask(question_kind::arena),
      ask(question_kind::arena), ask(question_kind::arena), log("Com_TouchMemory: 0 msec\n"),
      no_status(), ask(question_kind::status)},
     {},
     {"status 127.0.0.1:27960 arena", "status 127.0.0.1:27960 arena",
      "status 127.0.0.1:27960 arena", "status 127.0.0.1:27960 arena",
      "status 127.0.0.1:27960 map"}},
    {"TheOwnServerIsOnTheCommandLinesPortOrTheOneItOpened",
     {"+set", "fs_game", "arena", "+set", "net_port", "27961"},
     {ask(question_kind::arena), log("Opening IP socket: 0.0.0.0:27962\n"),
      ask(question_kind::arena)},
     {},
     {"status 127.0.0.1:27961 arena", "status 127.0.0.1:27962 arena"}},
    {"AJoinedServerIsAskedUntilTheOwnOneStartsAgain",
     ARENA,
     {log("ra3.example resolved to 192.0.2.7:27963\n"), ask(question_kind::arena),
      log("------ Server Initialization ------\n"), ask(question_kind::arena),
      log("localhost resolved to loopback\n"), ask(question_kind::arena)},
     {},
     {"status 192.0.2.7:27963 arena", "status 127.0.0.1:27960 arena",
      "status 127.0.0.1:27960 arena"}},
    {"ChatThatLooksLikeAConnectionChangesNothing",
     ARENA,
     {log("Name^7: ^2resolved to 192.0.2.7:27963\n"), log("x resolved to 192.0.2.7:27963 now\n"),
      ask(question_kind::arena)},
     {},
     {"status 127.0.0.1:27960 arena"}},
    {"AServerWithoutAnIPv4AddressIsNotAsked",
     ARENA,
     {log("ra3.example resolved to [2001:db8::7]:27960\n"), ask(question_kind::arena),
      ask(question_kind::status)},
     {}},
    {"MessagesAreWrittenForTheKeysToShow",
     ARENA,
     {message("echo;echo;echo;echo \"Playing: M\xc3\xb6tley; Crue.ogg\"", text_role::title),
      message("echo _musicmode shuffle")},
     {},
     {"write arena/q3a-launcher-message.cfg:\n" + MARK +
          "echo\necho\necho\necho \"Playing: M\xc3\xb6tley; Crue.ogg\"\n",
      "write arena/q3a-launcher-message.cfg:\n" + MARK + "echo _musicmode shuffle\n"}},
};

class LogConsoleRules : public testing::TestWithParam<rule_case> {};

TEST_P(LogConsoleRules, Hold) {
    const rule_case& c = GetParam();
    log_rules rules(c.args);
    // The worker reads the config and asks the server, and reports what it found.
    const auto config_read = [](const std::optional<std::string>& content) {
        return news(
            engine_log::config_read{content ? music_volume_setting(*content) : std::nullopt});
    };
    const auto replied = [](server_question question, status_use use,
                            const std::optional<std::string>& reply) {
        std::optional<std::map<std::string, std::string>> info;
        if (reply)
            info = question == server_question::info ? parse_info_reply(*reply)
                                                     : parse_status_reply(*reply);
        return news(engine_log::server_replied{question, use, info});
    };
    for (const input& in : c.inputs) {
        switch (in.what) {
            case input::kind::log:
                rules.log(in.data);
                break;
            case input::kind::question:
                rules.ask(in.question);
                break;
            case input::kind::message:
                rules.send(in.data, in.role);
                break;
            case input::kind::later:
                rules.later(in.seconds);
                break;
            case input::kind::info:
                rules.tell(replied(server_question::info, in.use, in.data));
                break;
            case input::kind::no_info:
                rules.tell(replied(server_question::info, in.use, std::nullopt));
                break;
            case input::kind::config:
                rules.tell(config_read(in.data));
                break;
            case input::kind::no_config:
                rules.tell(config_read(std::nullopt));
                break;
            case input::kind::status:
                rules.tell(replied(server_question::status, in.use, in.data));
                break;
            case input::kind::no_status:
                rules.tell(replied(server_question::status, in.use, std::nullopt));
                break;
        }
    }
    EXPECT_EQ(rules.answers, c.answers);
    EXPECT_EQ(rules.requests, c.requests);
    EXPECT_EQ(rules.printed, c.diagnostics);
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

// The step writes the keys' files itself as it leaves the state, nothing handed back to it: only
// the files whose message changed, in the mod's folder, one command a line.
TEST(LogConsole, TheStepWritesTheKeysFilesWhoseMessageChanged) {
    test::step_driver d;
    d.use_playlist({"/music/a.ogg", "/music/b.ogg", "/music/c.ogg"});
    d.state.current_mode = play_mode::sequential;
    d.deliver(events::engine_line{
        news(engine_log::followed{read_game_setup({"+set", "fs_game", "arena"})})});
    d.state.mod = game_mod::arena;  // in the menus of the arena mod
    const auto written = [&] {
        std::map<std::string, std::string> files;
        for (const action& a : d.log_actions) {
            if (const auto* write = std::get_if<actions::write_file>(&a);
                write != nullptr && !write->path.ends_with(MESSAGE_CONFIG)) {
                files[write->path] = write->content;
            }
        }
        d.clear();
        return files;
    };
    d.deliver(events::media_control{media_command::play});  // "a" plays
    d.settle();
    const auto first = written();
    EXPECT_EQ(first.size(), 4u);
    EXPECT_EQ(first.at("arena/q3a-launcher-next.cfg"),
              MARK + "echo\necho\necho\necho \"Playing: b\"\n");
    EXPECT_EQ(first.at("arena/q3a-launcher-pause.cfg"), MARK + "echo \"Paused: a\"\n");
    // "]" starts "b": the mode key shows what it showed, and its file stays as it is.
    d.line("]\\nexttrack");
    d.settle();
    const auto second = written();
    EXPECT_EQ(second.size(), 3u);
    EXPECT_EQ(second.at("arena/q3a-launcher-next.cfg"),
              MARK + "echo\necho\necho\necho \"Playing: c\"\n");
    EXPECT_FALSE(second.contains("arena/q3a-launcher-mode.cfg"));
    d.advance(5);
    EXPECT_TRUE(written().empty());
}

// The log is looked at often only while the step waits for it (here a question held for better
// news; under the arena mod at all times, for its keys and maps), and once a second otherwise.
TEST(LogConsole, TheLogIsLookedAtOftenOnlyWhileTheStepWaitsForIt) {
    test::step_driver d;
    const auto looks = [&] {
        std::vector<double> every;
        for (const action& a : d.log_actions) {
            if (const auto* look = std::get_if<actions::look_at_log>(&a))
                every.push_back(look->every);
        }
        d.clear();
        return every;
    };
    d.deliver(events::engine_line{
        news(engine_log::followed{read_game_setup({"+set", "com_basegame", "baseoa"})})});
    EXPECT_EQ(looks(), std::vector<double>{LOG_LOOK_IDLE});
    // A file-system restart after the start: the mod asked is held until something names it.
    d.lines(
        {"Loading vm file vm/ui.qvm...", "----- FS_Startup -----", "Loading vm file vm/ui.qvm..."});
    d.advance(0.3);
    EXPECT_EQ(looks(), std::vector<double>{LOG_LOOK_CLOSE});
    d.advance(3.0);
    EXPECT_FALSE(d.state.is_ra3());
    EXPECT_EQ(looks(), std::vector<double>{LOG_LOOK_IDLE});
}

// Through the step: the answers found in the log are taken as the console's, and a question held
// for better news gets its answer on a timer of the step when its patience runs out.
TEST(LogConsole, TheStepTakesTheAnswersAndTheirPatienceOnItsClock) {
    test::step_driver d;
    d.deliver(events::engine_line{news(engine_log::followed{
        read_game_setup({"+set", "fs_game", "arena", "+set", "com_basegame", "baseoa"})})});
    // A file-system restart after the start: the mod is unknown until something names it.
    d.lines(
        {"Loading vm file vm/ui.qvm...", "----- FS_Startup -----", "Loading vm file vm/ui.qvm..."});
    // The mod is asked a moment after the interface has loaded, and waits from then.
    d.advance(0.3);
    ASSERT_TRUE(current_question(d.state, question_kind::mod));
    ASSERT_TRUE(current_question(d.state, question_kind::mod)->asked);
    d.advance(2.9);
    EXPECT_FALSE(d.state.is_ra3());
    d.advance(0.1);
    EXPECT_TRUE(d.state.is_ra3());
    EXPECT_TRUE(d.printed_line("[DEBUG] Active mod is Rocket Arena 3 - enabling music playback"));
    // The volume question is held for the start config's line, which answers it as the console's.
    d.clear();
    d.advance(1.0);
    d.line("\"s_musicvolume\" is:\"0.3^7\" default:\"0.25^7\"");
    EXPECT_TRUE(d.printed_line("[DEBUG] Set music volume to 0.3 by game client."));
    EXPECT_TRUE(d.log_actions.empty());
    // The engine reads nothing typed: neither the questions nor the keys' bindings were.
    EXPECT_TRUE(d.sent.empty());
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

// The replies' and the config's forms, as the worker reads them for the step.
TEST(LogConsole, RepliesAndTheConfigAreReadInTheirOwnFormsOnly) {
    EXPECT_EQ(parse_status_reply(std::string(STATUS_REPLY_HEADER) + "\\MapName\\q3dm1\\x\\a\x01"
                                                                    "b\n"),
              (std::map<std::string, std::string>{{"mapname", "q3dm1"}, {"x", "ab"}}));
    EXPECT_FALSE(parse_status_reply(std::string(INFO_REPLY_HEADER) + "\\mapname\\x"));
    EXPECT_FALSE(parse_status_reply(std::string(STATUS_REPLY_HEADER) + "mapname"));
    EXPECT_TRUE(parse_info_reply(std::string(INFO_REPLY_HEADER) + "\\game\\arena"));
    EXPECT_EQ(music_volume_setting("seta s_musicvolume \"0.2\"\nseta s_musicVolume \"0.4\"\n"),
              "0.4");
    EXPECT_EQ(music_volume_setting("seta s_musicvolume \"0\"5\"\n"), std::nullopt);
    EXPECT_EQ(music_volume_setting("set s_musicvolume 0.3\n"), std::nullopt);
}

}  // namespace
}  // namespace q3al
