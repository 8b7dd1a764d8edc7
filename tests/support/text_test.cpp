#include <gtest/gtest.h>

#include <limits>

#include "support/text.h"
#include "support/unicode.h"

namespace q3al {
namespace {

TEST(Utf8, LossyDecodingDropsOnlyTheBytesThatDoNotDecode) {
    EXPECT_EQ(decode_utf8_lossy("plain"), "plain");
    EXPECT_EQ(decode_utf8_lossy("a\xff" "b"), "ab");
    EXPECT_EQ(decode_utf8_lossy("caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_EQ(decode_utf8_lossy("x\xe2\x82" "y"), "xy");          // a sequence cut short
    EXPECT_EQ(decode_utf8_lossy("\xc0\xaf" "z"), "z");            // an overlong slash
    EXPECT_EQ(decode_utf8_lossy("\xed\xa0\x80!"), "!");           // a surrogate
    EXPECT_EQ(decode_utf8_lossy(std::string("a\0b", 3)), std::string("a\0b", 3));  // NUL is a character
}

TEST(Utf8, StrictDecodingFailsOnAnyMalformedSequence) {
    EXPECT_EQ(decode_utf8_strict("\xef\xbb\xbfok"), "\xef\xbb\xbfok");  // a byte-order mark is kept
    EXPECT_FALSE(decode_utf8_strict("ok\xff"));
    EXPECT_FALSE(decode_utf8_strict("\xf4\x90\x80\x80"));  // beyond U+10FFFF
}

TEST(Printable, ControlCharactersAreSpelledOutAndNothingElse) {
    EXPECT_EQ(printable("caf\xc3\xa9 /music/a.ogg"), "caf\xc3\xa9 /music/a.ogg");
    EXPECT_EQ(printable(std::string("a\0b", 3)), "a\\x00b");
    EXPECT_EQ(printable("\x1b[31mred\a\t\r\n\x7f"), "\\x1B[31mred\\x07\\x09\\x0D\\x0A\\x7F");
    EXPECT_EQ(printable("\xc2\x9b"
                        "2J \xc2\xa0"),
              "\\u009B2J \xc2\xa0");               // C1's CSI; a no-break space stays
    EXPECT_EQ(printable("cut \xc2"), "cut \xc2");  // not UTF-8: left to whoever shows it
}

TEST(Whitespace, TrimmingUsesTheWholeSet) {
    EXPECT_EQ(trim(" \t\r\n\v\f x \x1c\x1d\x1e\x1f"), "x");
    EXPECT_EQ(trim("\xc2\x85\xc2\xa0x\xe3\x80\x80\xe2\x80\xaf"), "x");  // U+0085, U+00A0, U+3000, U+202F
    EXPECT_EQ(trim("\xe2\x80\x8bx"), "\xe2\x80\x8bx");  // U+200B is not whitespace
    EXPECT_EQ(trim("\xef\xbb\xbfx"), "\xef\xbb\xbfx");  // nor is the byte-order mark
    EXPECT_EQ(trim(" \xe2\x80\xa8 "), "");               // U+2028
}

TEST(Whitespace, SplittingIntoWords) {
    EXPECT_EQ(split_words("mapname \xe2\x80\x83  ra3map1\r"), (std::vector<std::string>{"mapname", "ra3map1"}));
    EXPECT_TRUE(split_words(" \t ").empty());
}

TEST(Lines, EndAtLfCrLfOrALoneCr) {
    EXPECT_EQ(split_lines("a\nb\r\nc\rd"), (std::vector<std::string_view>{"a", "b", "c", "d"}));
    EXPECT_EQ(split_lines("a\n\nb\n"), (std::vector<std::string_view>{"a", "", "b"}));
    EXPECT_TRUE(split_lines("").empty());
}

TEST(LowerCase, UsesTheFullUnicodeMapping) {
    EXPECT_EQ(to_lower("RA3MAP1"), "ra3map1");
    EXPECT_EQ(to_lower("\xc3\x84RENA"), "\xc3\xa4rena");          // Ä
    // The two that only a full mapping gets right; a Windows build without ICU has the simple one.
    if (!unicode_is_icu()) GTEST_SKIP() << "no ICU in this build or on this system";
    EXPECT_EQ(to_lower("\xc4\xb0"), "i\xcc\x87");                  // İ becomes i and a combining dot
    EXPECT_EQ(to_lower("\xce\x9f\xce\xa3"), "\xce\xbf\xcf\x82");   // a final sigma
}

// The game's console takes printable ASCII only: each other character becomes its nearest ASCII,
// and what has none a "?".
TEST(NearestAscii, EachCharacterBecomesItsNearestAsciiOrAQuestionMark) {
    const std::vector<std::pair<std::string, std::string>> latin = {
        {"Intro Theme; x // y \\ \"z\"", "Intro Theme; x // y \\ \"z\""},  // ASCII stays
        {"Caf\xc3\xa9", "Cafe"},
        {"\xc3\x96lfass", "Olfass"},
        {"Fu\xc3\x9f", "Fuss"},
        {"\xc3\x85ngstr\xc3\xb6m", "Angstrom"},
        {"tab\there", "tab\there"},  // control characters are the caller's
    };
    for (const auto& [text, ascii] : latin) EXPECT_EQ(nearest_ascii(text), ascii) << text;
    // Other scripts in Latin letters need ICU's transliteration, which Windows before 10 (and
    // wine) lack; there they become "?" each.
    if (!unicode_is_icu()) GTEST_SKIP() << "no ICU in this build or on this system";
    const std::vector<std::pair<std::string, std::string>> others = {
        {"\xe6\x9d\xb1\xe4\xba\xac", "dong jing"},                       // 東京
        {"\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0", "Moskva"},  // Москва
        {"a \xf0\x9f\x8e\xb5 b", "a ? b"},  // a note, which has no letters
        {"bad \xff byte", "bad ? byte"},
    };
    for (const auto& [text, ascii] : others) EXPECT_EQ(nearest_ascii(text), ascii) << text;
}

TEST(FloatText, ShortestRoundTripForm) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.5, "0.5"},      {1.0, "1.0"},         {0.25, "0.25"},  {1e-05, "1e-05"},
        {2.5e16, "2.5e+16"}, {1e16, "1e+16"},    {0.0001, "0.0001"}, {123456789.0, "123456789.0"},
        {0.1, "0.1"},      {0.30000000000000004, "0.30000000000000004"}, {-0.75, "-0.75"},
        {9999999999999998.0, "9999999999999998.0"}, {1.5e-300, "1.5e-300"}, {0.0, "0.0"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(float_text(value), text) << text;
}

TEST(TruthText, SpelledForTheGame) {
    EXPECT_STREQ(truth_text(true), "True");
    EXPECT_STREQ(truth_text(false), "False");
}

}  // namespace
}  // namespace q3al
