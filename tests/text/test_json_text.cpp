#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "text/json_text.h"

namespace {

TEST(JsonNumber, FiniteValuesOnlyAndTheirShortestForm)
{
    struct TCase {
        std::optional<double> value;
        const char* text;
    };
    const TCase cases[] = {
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-13, "1e-13"},
        {-0.0, "-0"},
        {5e-324, "5e-324"},
        {std::nullopt, "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JsonText(JsonNumber(c.value)), std::string(c.text) + "\n");
    }
    // A non-finite double put into a document directly is null as well.
    EXPECT_EQ(JsonText(TJson{{"x", std::numeric_limits<double>::infinity()}}), "{\"x\": null}\n");
}

TEST(JsonText, PlainMembersOnOneLineNestedOnesIndentedInTheirOrder)
{
    const TJson document{{"z", "last first"},
                         {"figures", {{"Isc", {{"value", 0.5}, {"text", "0.5"}}}}},
                         {"list", {1, 2}},
                         {"empty", TJson::object()},
                         {"flag", true}};
    EXPECT_EQ(JsonText(document), "{\n"
                                  "  \"z\": \"last first\",\n"
                                  "  \"figures\": {\n"
                                  "    \"Isc\": {\"value\": 0.5, \"text\": \"0.5\"}\n"
                                  "  },\n"
                                  "  \"list\": [1, 2],\n"
                                  "  \"empty\": {},\n"
                                  "  \"flag\": true\n"
                                  "}\n");
    // Texts from outside stay valid JSON: controls escaped, bad UTF-8 replaced.
    EXPECT_EQ(JsonText(TJson("a\x1b\xff\"")), "\"a\\u001b\xEF\xBF\xBD\\\"\"\n");
}

TEST(ParseJson, ReadsBackWhatIsWrittenAndNamesWhereItStops)
{
    const TJson document{{"b", 1e-13}, {"a", {{"value", -0.25}}}};
    const TJson back = ParseJson(JsonText(document), "the file");
    EXPECT_EQ(back, document);
    EXPECT_EQ(back.begin().key(), "b");  // the order kept

    struct TCase {
        const char* text;
        const char* message;
    };
    const TCase cases[] = {
        {"{\n  \"a\": 1,\n  \"b\": x\n}", "the module file 'm.json' is not valid JSON at line 3, column 8"},
        {"", "the module file 'm.json' is not valid JSON at line 1, column 1"},
        {"{\"a\": 1", "the module file 'm.json' is not valid JSON at line 1, column 8"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_THAT([&] { ParseJson(c.text, "the module file 'm.json'"); },
                    ::testing::ThrowsMessage<EJsonError>(::testing::StrEq(c.message)));
    }
}

} // namespace
