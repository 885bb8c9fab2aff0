// Fields echoed in messages: shortened at a whole character, controls escaped.
#include <gtest/gtest.h>

#include <string>

#include "text/safe_text.h"

namespace {

TEST(ShortenedField, KeepsShortFieldsAndGivesTheStartAndLengthOfLongOnes)
{
    struct Case {
        std::string field;
        std::size_t keep;
        std::string shown;
    } const cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc… (4 bytes)"},
        {"", 3, ""},
        // "é" is two bytes: never cut in its middle.
        {"aébc", 2, "a… (5 bytes)"},
        {"aébc", 3, "aé… (5 bytes)"},
        // A NUL or an escape sequence is shown, not obeyed.
        {std::string("a\0b", 3), 10, "a\\x00b"},
        {"\x1b[2Jxyz", 5, "\\x1b[2Jx… (7 bytes)"},
        // A byte that is not UTF-8 counts as one character.
        {"\xff\xfe\xfd", 2, "\\xff\\xfe… (3 bytes)"},
        {std::string(5000, 'x'), FieldShownBytes, std::string(FieldShownBytes, 'x') + "… (5000 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(ShortenedField(c.field, c.keep), c.shown);
    }
}

}  // namespace
