/*
 * Runs CSV::Decode over a table of texts and compares the records it returns with the expected
 * lists of fields.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/CSV.h"

using D3GM_Utils::CSV;

namespace {

using Records = std::vector<CSV::Record>;

// In the second case the outer quotes make the comma part of the field and each doubled quote
// yields one, giving x,\"y\". A break at the very end opens no further record, but the second of
// two carriage returns ends a record of one empty field.
TEST(CSVDecode, SplitsRecordsAtCarriageReturnsAndFieldsAtCommas) {
    const struct {
        const char* label;
        std::string text;
        Records expected;
    } cases[] = {
        {"two records", "a,b\r\nc", {{"a", "b"}, {"c"}}},
        {"quoted comma and doubled quote", "\"x,\"\"y\"\"\"", {{"x,\"y\""}}},
        {"line feed alone stays in the field", "a\nb", {{"a\nb"}}},
        {"trailing comma gives an empty field", "a,b,", {{"a", "b", ""}}},
        {"two carriage returns", "a\r\r", {{"a"}, {""}}},
        {"empty text", "", {}},
        {"trailing line break adds nothing", "a,b\r\n", {{"a", "b"}}},
        {"carriage return alone ends a record", "a\rb", {{"a"}, {"b"}}},
        {"empty fields between commas", ",,", {{"", "", ""}}},
        {"quoted line break", "\"1\r\n2\",3\r\n4", {{"1\r\n2", "3"}, {"4"}}},
        {"quote inside a field is kept", "ab\"c,d", {{"ab\"c", "d"}}},
        {"text after a closing quote joins the field", "\"ab\"cd,e", {{"abcd", "e"}}},
        {"quoted empty field", "\"\",x", {{"", "x"}}},
        {"unterminated quote runs to the end", "\"abc,d", {{"abc,d"}}},
        {"lone comma then line break", ",\r\n", {{"", ""}}},
    };
    // The label names the failing row, and the loop goes on to the remaining ones.
    for (const auto& c : cases) EXPECT_EQ(CSV::Decode(c.text), c.expected) << c.label;
}

}  // namespace
