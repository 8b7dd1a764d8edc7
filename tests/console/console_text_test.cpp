#include "console/console_text.h"

#include <gtest/gtest.h>

#include <optional>

#include "console/console_reader.h"
#include "console/process.h"
#include "harness/recorded_output.h"

namespace q3al {
namespace {

// One line as the reader makes it from a pipe, in a buffer of its own.
std::string console_line(std::string_view raw) {
    std::string scratch;
    return std::string(console_text_from_raw(raw, scratch));
}

struct text_case {
    std::string input;
    std::string expected;
};

class EscapeForms : public testing::TestWithParam<text_case> {};

TEST_P(EscapeForms, AreRemovedInOrderWithoutOverlap) {
    EXPECT_EQ(console_line(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, EscapeForms,
    testing::Values(text_case{"plain", "plain"}, text_case{"\x1b[1;31mword\x1b[0m", "word"},
                    text_case{"\x1b"
                              "7saved\x1b"
                              "8",
                              "saved"},
                    text_case{"\x1b[?25h\x1b[2Jx", "x"}, text_case{"\x1b]0;title\x07x", "x"},
                    text_case{"\x1b]0;title\x1b\\x", "x"},
                    text_case{"\x1b]no end", "no end"},  // only ESC "]" goes
                    text_case{"\x1b[12", "\x1b[12"},     // an unfinished sequence stays
                    text_case{"\x1b"
                              "a",
                              "\x1b"
                              "a"},  // ESC before another character stays
                    text_case{"\x1b"
                              "Dx\x1b_y",
                              "xy"},                   // other two-character escapes
                    text_case{"\x1b]\x1b[31mx", "x"},  // ESC "]" then a colour: two forms
                    text_case{"\x1b[", "\x1b["}));

class QuotedRawCharacters : public testing::TestWithParam<text_case> {};

TEST_P(QuotedRawCharacters, AreQuotedAndEscapedByWhatTheyAre) {
    EXPECT_EQ(quoted_raw_form(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, QuotedRawCharacters,
    testing::Values(text_case{"plain", "'plain'"}, text_case{"It's", "\"It's\""},
                    text_case{"It's \"x\"", "'It\\'s \"x\"'"}, text_case{"a\\b", "'a\\\\b'"},
                    text_case{"\t\r\x01\x7f", "'\\t\\r\\x01\\x7f'"},
                    text_case{"\xc2\xa0", "'\\xa0'"},                // no-break space
                    text_case{"\xe2\x80\x8b", "'\\u200b'"},          // zero-width space
                    text_case{"\xf3\xb0\x80\x80", "'\\U000f0000'"},  // private use
                    text_case{"caf\xc3\xa9 \xe2\x82\xac", "'caf\xc3\xa9 \xe2\x82\xac'"},
                    text_case{"\xc2\x85", "'\\x85'"}));

TEST(QuotedRawForm, ShowsTheBytesAsTheyCame) {
    EXPECT_EQ(quoted_raw_form("]\b \b]\\nexttrack\r"), "']\\x08 \\x08]\\\\nexttrack\\r'");
    EXPECT_EQ(quoted_raw_form("caf\xc3\xa9 \xff\xc3x It's"), "\"caf\xc3\xa9 \\xff\\xc3x It's\"");
    EXPECT_EQ(quoted_raw_form("\xe2\x80\x8b"), "'\\u200b'");
}

TEST(ConsoleLine, EachBackspaceTakesBackTheCharacterBeforeIt) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"tty]\b \b\b \b\b \b\b \bCom_TouchMemory: 0 msec\r", "Com_TouchMemory: 0 msec"},
        {"tty]\\ec\b \b\b \b\b \b\b \b\b \b\b \b\b \b\"s_musicvolume\" is:\"0.25^7\", the default",
         "\"s_musicvolume\" is:\"0.25^7\", the default"},
        {"tty]\\arena0\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \btty]\\arena0",
         "tty]\\arena0"},
        {"tty]ALSA lib: no card", "tty]ALSA lib: no card"},  // written past the console
        {"caf\xc3\xa9\b \bs", "cafs"},                       // a character, not a byte
        {"caf\xc3\xa9\bx", "cafx"},                          // a lone backspace too
        {"\b \bx", "x"},
        {"]\b \b]\\nexttrack", "]\\nexttrack"},
        {"mapname                 ]\b \boa_dm1", "mapname                 oa_dm1"},
        {"ab\b \bc\bd", "ad"},
        {"a\bb", "b"},
    };
    for (const auto& [raw, line] : cases) EXPECT_EQ(console_line(raw), line) << raw;
}

// Through the pseudo-terminal: what the engines draw, and what the player sees of it.
TEST(TerminalLine, ReadAsATerminalShowsItWithoutThePrompt) {
    struct terminal_case {
        std::string name;
        std::string raw;
        std::optional<std::string> line;
        bool tty_known = false;
    };
    const std::string erase4 = "\b \b\b \b\b \b\b \b";
    const std::vector<terminal_case> cases = {
        // The "]" console (ioquake3's server, Quake3e), as captured.
        {"an answer", "]\b \b\"fs_game\" is:\"arena^7\" default:\"^7\"\r",
         "\"fs_game\" is:\"arena^7\" default:\"^7\""},
        {"a key's line after the erased prompt", "]\b \b]\\nexttrack\r", "]\\nexttrack"},
        {"a typed command after the standing prompt", "]\\showvars\r", "\\showvars"},
        {"typing taken back with the prompt", "]e\b \b\b \ba\r", "a"},
        {"a prompt alone", "]\r", ""},
        {"an empty line", "]\b \b\r", std::nullopt},
        {"a prompt, a space and x", "] x", " x"},
        {"two brackets", "]]y", "]y"},
        // Quake3e prints a line in pieces and draws its prompt between them.
        {"a server status line in two pieces", "]\b \bmapname                 ]\b \boa_dm1\r",
         "mapname                 oa_dm1"},
        {"an answer in three pieces",
         "]\b \b\"fs_game\" is:\"arena^7\"]\b \b default:\"^7\"]\b \b\r",
         "\"fs_game\" is:\"arena^7\" default:\"^7\""},
        {"a line printed while a command was being typed",
         "]f\b \b\b \btrying to load maps/oa_dm1.aas\r", "trying to load maps/oa_dm1.aas"},
        {"the same, more typed", "]fs_\b \b\b \b\b \b\b \b\b \bLoading dll file ui.\r",
         "Loading dll file ui."},
        // The "tty]" console of ioquake3's client, as captured.
        {"a line after the erased prompt", "tty]" + erase4 + "Com_TouchMemory: 0 msec\r",
         "Com_TouchMemory: 0 msec"},
        {"a typed command, erased and printed again",
         "tty]\\fs_game" + erase4 + erase4 + erase4 + "tty]\\fs_game\r", "\\fs_game", true},
        {"a key's line", "tty]" + erase4 + "]\\nexttrack\r", "]\\nexttrack", true},
        {"a key's line with the prompt erased before", "]\\nexttrack", "]\\nexttrack", true},
        {"written past the console", "tty]ALSA lib: no card", "ALSA lib: no card"},
        {"an echo of two commands", "tty]\\" + erase4 + "\b \ba\r", "a", true},
        {"erased with no prompt in front", erase4 + "Failed to open OpenAL device.\r",
         "Failed to open OpenAL device.", true},
        {"printed in pieces, the prompt drawn and erased between",
         "]\b \bmapname                 ]\b \boa_dm1", "mapname                 oa_dm1"},
    };
    for (const terminal_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string scratch;
        bool tty_console = c.tty_known;
        const std::optional<std::string_view> line =
            terminal_text_from_raw(c.raw, scratch, tty_console);
        EXPECT_EQ(line ? std::optional<std::string>(*line) : std::nullopt, c.line);
        EXPECT_EQ(tty_console, c.tty_known || c.raw.starts_with("tty]"));
    }
}

TEST(ConsoleLine, DecodesStripsAndTrims) {
    EXPECT_EQ(console_line("\x1b[1;31mword\x1b[0m\r"), "word");
    EXPECT_EQ(console_line("  caf\xc3\xa9\xff  "), "caf\xc3\xa9");
    EXPECT_EQ(console_line("\b \b\r"), "");
}

// Escapes are removed from the decoded text: an undecodable byte inside an operating-system command
// goes first, and the ESC "\\" it was hiding then ends the command there.
TEST(ConsoleLine, AnUndecodableByteInsideAnEscapeGoesBeforeTheEscapesAreRemoved) {
    EXPECT_EQ(console_line("\x1b]\x1b\x92\\\x01\x1b\\"), "\x01");
    EXPECT_EQ(console_line("\x1b]0;t\xff\x07x"), "x");
}

TEST(ConsolePrompt, OnePromptIsRemovedFromTheFront) {
    struct prompt_case {
        std::string line, expected;
        console_prompt prompt;
    };
    const std::vector<prompt_case> cases = {
        {"]\\nexttrack", "\\nexttrack", console_prompt::bracket},
        {"]]\\nexttrack", "]\\nexttrack", console_prompt::bracket},
        {"] x", " x", console_prompt::bracket},
        {"]", "", console_prompt::bracket},
        {"tty]]\\nexttrack", "]\\nexttrack", console_prompt::tty},
        {"tty]Com_TouchMemory: 0 msec", "Com_TouchMemory: 0 msec", console_prompt::tty},
        {"tty]", "", console_prompt::tty},
        {"Players:", "Players:", console_prompt::none},
        {"TTY]x", "TTY]x", console_prompt::none},
    };
    for (prompt_case c : cases) {
        std::string_view line = c.line;
        EXPECT_EQ(remove_console_prompt(line), c.prompt) << c.line;
        EXPECT_EQ(line, c.expected) << c.line;
    }
    // On the ioquake3 console the prompt is erased before the line: a "]" belongs to the line.
    std::string_view key = "]\\nexttrack";
    EXPECT_EQ(remove_console_prompt(key, true), console_prompt::none);
    EXPECT_EQ(key, "]\\nexttrack");
    std::string_view unerased = "tty]ALSA lib: no card";
    EXPECT_EQ(remove_console_prompt(unerased, true), console_prompt::tty);
    EXPECT_EQ(unerased, "ALSA lib: no card");
}

TEST(LineFramer, KeepsTheUnfinishedTailAcrossReads) {
    line_framer framer;
    std::vector<std::string> lines;
    const auto collect = [&](std::string_view line, bool) { lines.emplace_back(line); };
    framer.feed("first\nsec", collect);
    framer.feed("ond\xc3", collect);
    framer.feed("\xa9\n\nthird\r\nlast without end", collect);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second\xc3\xa9", "", "third\r"}));
}

// A line with no end, or ended by CR alone, is kept only up to the cap, however it arrives; the
// line after it is whole again.
TEST(LineFramer, KeepsAtMostTheCapOfALineAndSaysItWasCut) {
    struct cap_case {
        std::string name;
        std::string piece;  // fed again and again, in reads of its own
        std::size_t times;
        std::size_t kept;  // the size of the line handed on at the line feed
        bool cut;
    };
    const std::size_t cap = MAX_CONSOLE_LINE;
    const std::vector<cap_case> cases = {
        {"exactly the cap, in one read", std::string(cap, 'A'), 1, cap, false},
        {"one byte beyond, in one read", std::string(cap + 1, 'A'), 1, cap, true},
        {"endless output in 1 KiB reads", std::string(1024, 'A'), 4096, cap, true},
        {"lines ended by CR alone", "download 42%\r", 200000, cap, true},
        {"short lines stay whole", "x", 3, 3, false},
    };
    for (const cap_case& c : cases) {
        SCOPED_TRACE(c.name);
        line_framer framer;
        std::vector<std::pair<std::string, bool>> lines;
        const auto collect = [&](std::string_view line, bool cut) {
            lines.emplace_back(line, cut);
        };
        for (std::size_t i = 0; i < c.times; ++i) framer.feed(c.piece, collect);
        EXPECT_TRUE(lines.empty());
        framer.feed("\nnext\n", collect);
        ASSERT_EQ(lines.size(), 2u);
        std::string start;
        while (start.size() < c.kept) start += c.piece;
        EXPECT_EQ(lines[0].first, start.substr(0, c.kept));
        EXPECT_EQ(lines[0].second, c.cut);
        EXPECT_EQ(lines[1], (std::pair<std::string, bool>{"next", false}));
    }
}

// A cut line reaches the sink and the echo marked, and the reading goes on with the next line.
TEST(ConsoleReader, HandsOnACutLineMarked) {
    test::recorded_output output;
    std::vector<std::string> lines;
    console_dialect dialect;
    console_reader reader(
        &dialect, {true, false}, [&](const std::string& line) { lines.push_back(line); }, output);
    reader.take("]\b \b");
    for (int i = 0; i < 100; ++i) reader.take(std::string(1024, 'A'));
    reader.take("\r\n]\b \bCom_TouchMemory: 0 msec\r\n");
    const std::string kept = std::string(MAX_CONSOLE_LINE - 4, 'A') + std::string(CUT_LINE_MARK);
    EXPECT_EQ(lines, (std::vector<std::string>{kept, "Com_TouchMemory: 0 msec"}));
    EXPECT_EQ(output.count("[GAME] " + kept), 1);
}

// The searches look at many bytes at once; a form, a byte beyond ASCII or a line feed must be found
// wherever it falls in a line of any length, the last bytes included.
TEST(LongLines, EveryPositionIsSeen) {
    for (std::size_t size = 0; size <= 40; ++size) {
        for (std::size_t at = 0; at <= size; ++at) {
            const std::string before(at, 'a'), after(size - at, 'b');
            EXPECT_EQ(console_line(before + "\x1b[0m" + after), before + after)
                << size << " " << at;
            EXPECT_EQ(console_line(before + "x\b \b" + after), before + after) << size << " " << at;
            EXPECT_EQ(console_line(before + "x\b" + after), before + after) << size << " " << at;
            EXPECT_EQ(console_line(before + "\xc3\xa9\xff" + after), before + "\xc3\xa9" + after);

            line_framer framer;
            std::vector<std::string> lines;
            framer.feed(before + "\n" + after + "\n",
                        [&](std::string_view line, bool) { lines.emplace_back(line); });
            EXPECT_EQ(lines, (std::vector<std::string>{before, after})) << size << " " << at;
        }
    }
}

TEST(ConsoleDialect, ALineGetsABackslashOnlyOnTheTtyConsole) {
    console_dialect dialect;
    EXPECT_EQ(dialect.command_text("arena0"), "arena0");
    dialect.saw_prompt(console_prompt::bracket);
    EXPECT_EQ(dialect.command_text("echo a;echo b"), "echo a;echo b");
    EXPECT_FALSE(dialect.tty_console());
    dialect.saw_prompt(console_prompt::tty);
    EXPECT_EQ(dialect.command_text("arena0"), "\\arena0");
    EXPECT_TRUE(dialect.tty_console());
    // One backslash for the whole line: the console runs all its commands.
    EXPECT_EQ(dialect.command_text("s_musicvolume;echo;echo \"Playing: x\""),
              "\\s_musicvolume;echo;echo \"Playing: x\"");
    dialect.saw_prompt(console_prompt::none);  // once seen, the console stays what it is
    EXPECT_EQ(dialect.command_text("serverstatus"), "\\serverstatus");
}

TEST(GameCommandLine, TtyConsoleFirstThenTheGameArguments) {
    EXPECT_EQ(game_command_line("./qgame.so", {"+set", "fs_game", "arena", "+map", "ra3map1"}),
              (std::vector<std::string>{"./qgame.so", "+set", "ttycon", "1", "+set", "fs_game",
                                        "arena", "+map", "ra3map1"}));
}

}  // namespace
}  // namespace q3al
