#include <gtest/gtest.h>

#include <sstream>

#include "cli/csv.h"

namespace {

std::vector<TCsvRecord> ReadAll(const std::string& text)
{
    std::istringstream in(text);
    return ReadCsv(in);
}

using TFields = std::vector<std::string>;

TEST(ReadCsvRecord, FieldsQuotesAndLineEnds)
{
    struct TCase {
        std::string text;
        std::vector<TFields> records;
    };
    const TCase cases[] = {
        {"", {}},
        {"S,T\n0.5,300\n", {{"S", "T"}, {"0.5", "300"}}},
        {"S,T\r\n0.5,300", {{"S", "T"}, {"0.5", "300"}}},
        {"a,,b,\n", {{"a", "", "b", ""}}},
        {"\n\r\na\n\n", {{"a"}}},
        {"\"1,5\",\" 2 \"\n", {{"1,5", " 2 "}}},
        {"\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
        {"\"two\nlines\",x\r\ny\n", {{"two\nlines", "x"}, {"y"}}},
        {"\"\"\n", {{""}}},
        {"a\rb\n", {{"a\rb"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<TCsvRecord> records = ReadAll(c.text);
        ASSERT_EQ(records.size(), c.records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].Fields, c.records[i]);
            EXPECT_FALSE(records[i].Malformed);
        }
    }
}

TEST(ReadCsvRecord, MisplacedQuotesMarkTheRecordOnly)
{
    for (const std::string text : {"\"1\"2,x\nok\n", "1\"2,x\nok\n", "\"a\" ,x\nok\n"}) {
        SCOPED_TRACE(text);
        const std::vector<TCsvRecord> records = ReadAll(text);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_TRUE(records[0].Malformed);
        EXPECT_EQ(records[0].Fields.size(), 2u);
        EXPECT_EQ(records[1].Fields, TFields{"ok"});
        EXPECT_FALSE(records[1].Malformed);
    }
    // An unclosed quote takes the rest of the input with it.
    const std::vector<TCsvRecord> records = ReadAll("\"open,x\nok\n");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].Malformed);
    EXPECT_EQ(records[0].Fields, TFields{"open,x\nok\n"});
}

TEST(CsvField, QuotesOnlyWhatNeedsIt)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"0.5", "0.5"},
        {" 1e-13 ", " 1e-13 "},
        {"'1,5' は浮動小数点数ではありません.", "\"'1,5' は浮動小数点数ではありません.\""},
        {"a\"b", "\"a\"\"b\""},
        {"a\nb", "\"a\nb\""},
        {"a\rb", "\"a\rb\""},
    };
    for (const auto& [text, field] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CsvField(text), field);
        // What is written reads back as the same single field.
        const std::vector<TCsvRecord> records = ReadAll("x," + field + "\n");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].Fields, (TFields{"x", text}));
    }
}

} // namespace
