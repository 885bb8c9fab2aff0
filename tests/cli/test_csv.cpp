#include <gtest/gtest.h>

#include <cstdint>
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
        {"a\rb\n", {{"a"}, {"b"}}},                  // a lone CR ends a line
        {"\xEF\xBB\xBFS,T\n1,2\n", {{"S", "T"}, {"1", "2"}}},  // the byte order mark is dropped
        {"x\xEF\xBB\xBF\n", {{"x\xEF\xBB\xBF"}}},          // only at the very start
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<TCsvRecord> records = ReadAll(c.text);
        ASSERT_EQ(records.size(), c.records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].Fields, c.records[i]);
            EXPECT_EQ(records[i].Problem, "");
        }
    }
}

TEST(ReadCsvRecord, AMalformedRecordSpoilsItselfOnly)
{
    struct TCase {
        std::string text;
        TFields first;        // the malformed record's fields as far as they could be read
        std::string problem;
        std::vector<std::uint64_t> lines;  // where each record starts
    };
    const TCase cases[] = {
        {"\"1\"2,x\nok\n", {"12", "x"}, "a quote out of place in field 1", {1, 2}},
        {"1\"2,x\nok\n", {"1\"2", "x"}, "a quote out of place in field 1", {1, 2}},
        {"\"a\" ,x\nok\n", {"a ", "x"}, "a quote out of place in field 1", {1, 2}},
        // An unclosed quote spoils its own line; the lines after it are
        // records of their own.
        {"a,\"open,x\nok\n", {"a", ""}, "a quote in field 2 is never closed", {1, 2}},
        {"\"open\r\nok\rok\n", {""}, "a quote in field 1 is never closed", {1, 2, 3}},
        {std::string("a,b\0c\nok\n", 9), {"a", std::string("b\0c", 3)}, "field 2 holds a NUL byte", {1, 2}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<TCsvRecord> records = ReadAll(c.text);
        ASSERT_EQ(records.size(), c.lines.size());
        EXPECT_EQ(records[0].Fields, c.first);
        EXPECT_EQ(records[0].Problem, c.problem);
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].Line, c.lines[i]);
            if (i > 0) {
                EXPECT_EQ(records[i].Fields, TFields{"ok"});
                EXPECT_EQ(records[i].Problem, "");
            }
        }
    }
}

TEST(ReadCsvRecord, LinesCountFromTheRecordsStart)
{
    const std::vector<TCsvRecord> records = ReadAll("h\n\n\"two\nlines\"\nnext\n");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].Line, 3u);
    EXPECT_EQ(records[1].Fields, TFields{"two\nlines"});
    EXPECT_EQ(records[2].Line, 5u);
}

TEST(ReadCsvRecord, SemicolonDelimiter)
{
    std::istringstream in("S;T\n0,5;\"3;00\"\n");
    const std::vector<TCsvRecord> records = ReadCsv(in, ';');
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].Fields, (TFields{"0,5", "3;00"}));
    EXPECT_EQ(CsvField("0,5", ';'), "0,5");
    EXPECT_EQ(CsvField("a;b", ';'), "\"a;b\"");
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
