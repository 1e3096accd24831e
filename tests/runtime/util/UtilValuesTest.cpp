// Conversions, random numbers, identifiers, the time string, colours and rich-text tags.
#include <chrono>
#include <cmath>
#include <limits>
#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "runtime/StringTool.h"
#include "runtime/Util.h"

using LuaFramework::ScriptValue;
using LuaFramework::Util;

namespace {

// One row for both the Int and the Long table; expected is 64 bits wide so that it can hold the
// results of either. The label is printed when a row fails.
struct IntegerCase {
    const char* label;
    ScriptValue value;
    std::int64_t expected;
};

// Numbers on a tie go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, while
// -7.6 is no tie and gives -8. Text is parsed, not rounded, and may have a sign and surrounding
// spaces. An empty variant counts as 0.
TEST(UtilConversions, IntRoundsHalvesToEvenAndParsesIntegerText) {
    const IntegerCase cases[] = {
        {"nothing", std::monostate{}, 0},
        {"half down to even", 2.5, 2},
        {"half up to even", 3.5, 4},
        {"negative half", -2.5, -2},
        {"below half", 2.4999, 2},
        {"above half", -7.6, -8},
        {"integer", std::int64_t{7}, 7},
        {"text", std::string("42"), 42},
        {"spaced signed text", std::string("  -17 "), -17},
        {"plus sign", std::string("+5"), 5},
        {"lowest", std::int64_t{std::numeric_limits<std::int32_t>::min()}, std::numeric_limits<std::int32_t>::min()},
        {"highest as number", 2147483647.0, 2147483647},
    };
    for (const auto& c : cases) EXPECT_EQ(Util::Int(c.value), c.expected) << c.label;
}

// 3e9 is above the 32-bit maximum of 2147483647 but fits here. -2^63 is exactly representable as a
// double and is the lowest valid result, so it must be accepted.
TEST(UtilConversions, LongCoversTheSixtyFourBitRange) {
    const IntegerCase cases[] = {
        {"beyond 32 bits", 3e9, 3'000'000'000},
        {"largest text", std::string("9223372036854775807"), std::numeric_limits<std::int64_t>::max()},
        {"smallest number", -9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
        {"half to even", 4.5, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(Util::Long(c.value), c.expected) << c.label;
}

// Text is stricter than numbers: "1.5" throws although the number 1.5 could be rounded, and empty
// text throws although an empty variant gives 0. The number 2^63 is the delicate row: the 64-bit
// maximum is 2^63 - 1, which itself becomes 2^63 when converted to double, so a plain "greater
// than maximum" test in doubles would let it through.
TEST(UtilConversions, IntegerConversionsRejectNonNumbersAndOutOfRange) {
    const struct {
        const char* label;
        ScriptValue value;
        bool wide;  // Long instead of Int
    } cases[] = {
        {"word", std::string("abc"), false},
        {"decimal text", std::string("1.5"), false},
        {"empty text", std::string(""), false},
        {"trailing junk", std::string("12a"), true},
        {"number above int", 3e9, false},
        {"text above int", std::string("3000000000"), false},
        {"integer below int", std::int64_t{-3'000'000'000}, false},
        {"not a number", std::nan(""), false},
        {"infinity", std::numeric_limits<double>::infinity(), true},
        {"number at 2^63", 9223372036854775808.0, true},
        {"text above long", std::string("9223372036854775808"), true},
    };
    for (const auto& c : cases) {
        if (c.wide) {
            EXPECT_ANY_THROW(Util::Long(c.value)) << c.label;
        } else {
            EXPECT_ANY_THROW(Util::Int(c.value)) << c.label;
        }
    }
    // The table accepts whatever is thrown; these two lines fix the types, invalid_argument for
    // unreadable text and out_of_range for a number that does not fit.
    EXPECT_THROW(Util::Int(std::string("abc")), std::invalid_argument);
    EXPECT_THROW(Util::Int(3e9), std::out_of_range);
}

// 0.125 and 0.375 are exact in binary, so scaled by 100 they are true ties: 12.5 goes to 12 and
// 37.5 to 38. Unlike Int, decimal text is accepted here. 1e39 is above the largest float, about
// 3.4e38, and throws.
TEST(UtilConversions, FloatRoundsToTwoDecimalsHalvesToEven) {
    const struct {
        const char* label;
        ScriptValue value;
        float expected;
    } cases[] = {
        {"nothing", std::monostate{}, 0.0f},
        {"exact half down", 0.125, 0.12f},
        {"exact half up", 0.375, 0.38f},
        {"third", 1.0 / 3.0, 0.33f},
        {"negative", -2.346, -2.35f},
        {"text", std::string("2.5"), 2.5f},
        {"integer", std::int64_t{3}, 3.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(Util::Float(c.value), c.expected) << c.label;
    EXPECT_THROW(Util::Float(std::string("x")), std::invalid_argument);
    EXPECT_THROW(Util::Float(1e39), std::out_of_range);
}

TEST(UtilRandom, RandomIntExcludesTheUpperBound) {
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int r = Util::RandomInt(-1, 2);
        ASSERT_GE(r, -1);
        ASSERT_LT(r, 2);
        seen.insert(r);
    }
    // With 2000 even draws from three values, missing one of them is practically impossible, so
    // the set must hold exactly -1, 0 and 1.
    EXPECT_EQ(seen, (std::set<int>{-1, 0, 1}));
    // An empty or reversed range gives the lower argument instead of failing: both (5, 5) and (5,
    // 3) return 5.
    EXPECT_EQ(Util::RandomInt(5, 5), 5);
    EXPECT_EQ(Util::RandomInt(5, 3), 5);
    // The width of this range is 2^32 - 1, which overflows a 32-bit int, so the span cannot be
    // computed in plain int arithmetic.
    int extreme = Util::RandomInt(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    EXPECT_LT(extreme, std::numeric_limits<int>::max());
}

// Unlike RandomInt, the upper end is allowed here, and equal ends must return that very value.
TEST(UtilRandom, RandomStaysWithinBothEnds) {
    for (int i = 0; i < 2000; ++i) {
        float r = Util::Random(-0.5f, 0.25f);
        ASSERT_GE(r, -0.5f);
        ASSERT_LE(r, 0.25f);
    }
    EXPECT_EQ(Util::Random(2.0f, 2.0f), 2.0f);
}

// Only the last underscore counts: "item_12_ab" gives "ab", not "12_ab". Without one the whole
// text comes back, and a trailing one gives empty text.
TEST(UtilIdentifiers, UidKeepsTheTextAfterTheLastUnderscore) {
    const struct {
        const char* uid;
        const char* expected;
    } cases[] = {
        {"item_12_ab", "ab"}, {"abc", "abc"}, {"trailing_", ""}, {"_lead", "lead"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Util::Uid(c.uid), c.expected) << c.uid;
}

TEST(UtilIdentifiers, GuidIsFreshLowercaseEightFourFourFourTwelve) {
    // Lowercase hex with dashes at 8, 13, 18 and 23; version digit 4; variant digit 8, 9, a or b.
    const auto wellFormed = [](const std::string& guid) {
        // The length is tested first because positions 14 and 19 are read next; they are the first
        // characters of the third and fourth groups, right after the dashes at 13 and 18.
        if (guid.size() != 36 || guid[14] != '4' || std::string("89ab").find(guid[19]) == std::string::npos) return false;
        for (std::size_t i = 0; i < guid.size(); ++i) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            // The conditional picks which fault to look for: a dash position that holds something
            // else, or any other position without a lowercase hex digit.
            if (dash ? guid[i] != '-' : std::string("0123456789abcdef").find(guid[i]) == std::string::npos) return false;
        }
        return true;
    };
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string guid = Util::GUID();
        ASSERT_TRUE(wellFormed(guid)) << guid;
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 100u);
}

// A tick is 100 ns, so a millisecond has 10,000 of them. 5,000 ticks are half a millisecond and
// give 0, 15,000 are 1.5 and give 2, and 25,000 are 2.5 and give 2. Five seconds before the epoch
// gives "0".
TEST(UtilTime, TimeStringIsWholeMillisecondsSinceEpochHalvesToEven) {
    using std::chrono::system_clock;
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    const auto epoch = system_clock::time_point{};
    // The cast drops whatever the system clock's own duration cannot hold, so rows such as 5,001
    // ticks need a clock that resolves 100 ns.
    const auto at = [&](std::int64_t ticks) { return epoch + std::chrono::duration_cast<system_clock::duration>(Ticks(ticks)); };
    const struct {
        const char* label;
        system_clock::time_point moment;
        const char* expected;
    } cases[] = {
        {"epoch", epoch, "0"},
        {"one tick", at(1), "0"},
        {"just under half", at(4'999), "0"},
        {"half rounds to even zero", at(5'000), "0"},
        {"just over half", at(5'001), "1"},
        {"one and a half rounds up to even", at(15'000), "2"},
        {"two and a half rounds down to even", at(25'000), "2"},
        {"one second", epoch + std::chrono::seconds(1), "1000"},
        {"modern moment", epoch + std::chrono::seconds(1'700'000'000), "1700000000000"},
        {"modern half to even", epoch + std::chrono::milliseconds(1'700'000'000'123) + Ticks(5'000), "1700000000124"},
        {"modern below half", epoch + std::chrono::milliseconds(1'700'000'000'123) + Ticks(4'999), "1700000000123"},
        {"before epoch carries no sign", epoch - std::chrono::seconds(5), "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Util::TimeStringAt(c.moment), c.expected) << c.label;
}

TEST(UtilTime, GetTimeStringIsDigitsThatFollowTheClock) {
    using namespace std::chrono;
    const auto before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const std::string text = Util::GetTimeString();
    const auto after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    ASSERT_FALSE(text.empty());
    // The parameter is unsigned char because isdigit is undefined for negative char values. The
    // check also makes sure that stoll below reads the whole text.
    ASSERT_TRUE(std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) << text;
    const std::int64_t value = std::stoll(text);
    EXPECT_GE(value, before);
    // The cast above cuts off fractions while the string is rounded: at 10.7 ms the text may say
    // 11 while after says 10, hence the one extra millisecond.
    EXPECT_LE(value, after + 1);
}

// The "#" is optional and case does not matter. Three or four digits are doubled, so "#f00" reads
// as ff0000 and "0f08" as 00ff00 with its fourth digit ignored. Six to eight digits use the first
// six, so alpha is 1 in every row. Five or nine digits, a stray character, a space or a newline
// give white.
TEST(UtilColours, HexToColorReadsTheFirstSixDigitsOrGivesWhite) {
    const glm::vec4 red(1, 0, 0, 1), white(1, 1, 1, 1);
    const struct {
        const char* hex;
        glm::vec4 expected;
    } cases[] = {
        {"#FF0000", red},
        {"ff0000", red},
        {"#Ff0000", red},
        {"#ff000080", red},
        {"#00ff00", {0, 1, 0, 1}},
        {"0000FF", {0, 0, 1, 1}},
        {"#808040", {128 / 255.0f, 128 / 255.0f, 64 / 255.0f, 1}},
        {"#123456", {0x12 / 255.0f, 0x34 / 255.0f, 0x56 / 255.0f, 1}},
        {"#1234567", {0x12 / 255.0f, 0x34 / 255.0f, 0x56 / 255.0f, 1}},
        {"#f00", red},
        {"0f08", {0, 1, 0, 1}},
        {"red", white},
        {"#12345", white},
        {"", white},
        {"#", white},
        {"#gg0000", white},
        {" #ff0000", white},
        {"#ff0000\n", white},
        {"##ff0000", white},
        {"#ff00000g", white},
        {"#fffffffff", white},
    };
    for (const auto& c : cases) {
        const glm::vec4 got = Util::HexToColor(c.hex);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], c.expected[i]) << '"' << c.hex << "\" channel " << i;
    }
}

// A value goes into the opening tag only: size with 20 gives "<size=20>" but closes with
// "</size>". Empty text still gets both tags.
TEST(StringToolTags, TagsWrapTheText) {
    const struct {
        std::string got;
        const char* expected;
    } cases[] = {
        {StringTool::AddTag("hi", "b"), "<b>hi</b>"},
        {StringTool::AddTag("hi", "size", "20"), "<size=20>hi</size>"},
        {StringTool::AddColorTag("hi", "#ff0000"), "<color=#ff0000>hi</color>"},
        {StringTool::AddTag("", "i"), "<i></i>"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
    EXPECT_EQ(StringTool::Abs({-1.5f, 2.0f}), glm::vec2(1.5f, 2.0f));
}

}  // namespace
