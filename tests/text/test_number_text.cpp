#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "tests/support/failures.h"
#include "text/number_text.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Bit patterns, so that 0 and -0 differ and every bit of the rounding counts.
std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

void ExpectParsed(const std::string& text, double expected, char separator = '.')
{
    SCOPED_TRACE("text '" + text + "'");
    try {
        EXPECT_EQ(Bits(ParseNumber(text, separator)), Bits(expected))
            << ParseNumber(text, separator) << " instead of " << expected;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "threw: " << e.what();
    }
}

void ExpectNotANumber(const std::string& text, char separator = '.')
{
    SCOPED_TRACE("text '" + text + "'");
    EXPECT_THAT([&] { ParseNumber(text, separator); }, ThrowsNotANumber(text));
}

void ExpectOverflow(const std::string& text)
{
    SCOPED_TRACE("text '" + text + "'");
    EXPECT_THAT([&] { ParseNumber(text, '.'); }, ThrowsOverflow());
}

// The exact decimal digits of x, as glibc's printf writes them.
std::string ExactDigits(long double x, const char* format)
{
    std::vector<char> buffer(6000);
    std::snprintf(buffer.data(), buffer.size(), format, x);
    return buffer.data();
}

}  // namespace

// ---- ParseNumber ----

TEST(ParseNumber, AcceptedTexts)
{
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"1e-13", 1e-13},
        {"10e-3", 0.01},
        {" 300 ", 300.0},
        {"+.5", 0.5},
        {"5.", 5.0},
        {".", 0.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"1E-", 1.0},
        {"-0", -0.0},
        {"-.", -0.0},
        {"-0e5", -0.0},
        {"0.5", 0.5},
        {"  -12.50E+2   ", -1250.0},
        {"0003.1400", 3.14},
        {"0.001", 0.001},
        {"1e000000000002", 100.0},  // leading zeros leave the magnitude below 500
        {"0e4999", 0.0},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"1e-0499", 0.0},
        {"1e-4999", 0.0},
        {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
        {"2.2250738585072014e-308", DBL_MIN},
        {"1.7976931348623157e308", DBL_MAX},
        {"-1.7976931348623157e308", -DBL_MAX},
    };
    for (const Case& c : cases)
        ExpectParsed(c.text, c.value);
}

TEST(ParseNumber, RejectedTextsQuoteTheWholeText)
{
    const char* const texts[] = {
        "", " ", "-", "+", "E5", "e", "-e5", "1,5", "1 000", " 1 000 ", "0x10", "1e5000",
        "1e-5000", "1e49999", "\t1", "1\t", "１２",  // full-width digits
        "1.5.", "1..5", "+-1", "--1", "1e5 5", "1e+-5", "1e5.", "inf", "nan", "1f", "1d5",
        "\xff\x01",
    };
    for (const char* text : texts)
        ExpectNotANumber(text);
}

TEST(ParseNumber, UsesTheGivenSeparatorOnly)
{
    ExpectParsed("0,5", 0.5, ',');
    ExpectParsed(" -1,25e1 ", -12.5, ',');
    ExpectParsed(",", 0.0, ',');
    ExpectNotANumber("0.5", ',');
    ExpectNotANumber("1.000,5", ',');
}

TEST(ParseNumber, BeyondTheDoubleRangeIsAnOverflow)
{
    for (const char* text : {"1e400", "-1e400", "1e0499", "1e500", "1.7976931348623159e308",
                             "1e4932", "1.18973149535723176502e4932"})
        ExpectOverflow(text);
    // Just below the midpoint between the largest double and 2^1024 still rounds down.
    ExpectParsed("1.797693134862315807e308", DBL_MAX);
}

TEST(ParseNumber, BeyondTheExtendedRangeIsNotANumber)
{
    for (const char* text : {"1.18973149535723176503e4932", "2e4932", "-2e4932", "1e4999",
                             "9999e4999"})
        ExpectNotANumber(text);
}

TEST(ParseNumber, ExtendedRangeBoundaryIsTheLargestExtendedNumberItself)
{
    if (LDBL_MANT_DIG != 64 || LDBL_MAX_EXP != 16384)
        GTEST_SKIP() << "long double is not the 80-bit extended format here";
    const std::string max = ExactDigits(LDBL_MAX, "%.0Lf");
    ASSERT_EQ(max.size(), 4933u);
    ASSERT_EQ(max.substr(0, 21), "118973149535723176502");
    ExpectOverflow(max);
    ExpectOverflow(max + ".");
    ExpectOverflow("-" + max + ".0000");
    ExpectNotANumber(max + ".0000000001");
    ExpectNotANumber(max.substr(0, 4932) + std::string(1, static_cast<char>(max.back() + 1)));
}

TEST(ParseNumber, RoundsHardCasesCorrectly)
{
    struct Case {
        std::string text;
        double value;
    };
    const std::string zeros400(400, '0');
    const std::string zeros1000(1000, '0');
    const Case cases[] = {
        {"0.1", 0.1},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},  // largest subnormal
        {"2.2250738585072012e-308", 2.2250738585072012e-308},
        // Exact midpoints between two doubles go to the even one.
        {"9007199254740993", 9007199254740992.0},
        {"9007199254740995", 9007199254740996.0},
        // A non-zero digit far behind the midpoint decides the rounding.
        {"9007199254740993." + zeros400 + "1", 9007199254740994.0},
        {"9007199254740993" + zeros400 + "1e-401", 9007199254740994.0},
        {"9007199254740993" + zeros1000 + "1e-1001", 9007199254740994.0},
        {"9007199254740993." + zeros1000, 9007199254740992.0},
        {"1" + std::string(5000, '0') + "e-4999", 10.0},
        {"0." + std::string(4000, '0') + "1e4010", 1e9},
        {"-1." + std::string(400, '9'), -2.0},
        {"8.98846567431158e307", 8.98846567431158e307},
        {"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min()},
        {"2.4703282292062327e-324", 0.0},
    };
    for (const Case& c : cases)
        ExpectParsed(c.text, c.value);
}

TEST(ParseNumber, HalfTheSmallestSubnormalRoundsToEvenZero)
{
    // 2^-1075 is exactly halfway between 0 and the smallest subnormal; its
    // decimal expansion runs to several hundred significant digits.
    const std::string half = ExactDigits(std::ldexp(1.0L, -1075), "%.1200Lf");
    ASSERT_EQ(half.substr(0, 2), "0.");
    const std::string exact = half.substr(0, half.find_last_not_of('0') + 1);
    ASSERT_GT(exact.size(), 700u);
    ExpectParsed(exact, 0.0);
    ExpectParsed("-" + exact, -0.0);
    ExpectParsed(exact + "1", std::numeric_limits<double>::denorm_min());
    ExpectParsed(exact.substr(0, exact.size() - 1), 0.0);
}

// Texts with few digits and small exponents, the ones people type, against
// the C library's own correctly rounded reading of the same text: mantissas
// of 1 to 20 digits around the 2^53 limit of exact integers, exponents
// around the 10^22 limit of exact powers, either separator.
TEST(ParseNumber, ShortTextsAgreeWithTheCLibrary)
{
    std::mt19937_64 random(53);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };
    for (int i = 0; i < 200000; ++i) {
        const int digitCount = 1 + below(20);
        std::string digits;
        for (int d = 0; d < digitCount; ++d)
            digits += static_cast<char>('0' + below(10));
        const int point = below(digitCount + 1);
        const int exponent = below(61) - 30;
        const char separator = i % 4 == 0 ? ',' : '.';
        const std::string sign = i % 3 == 0 ? "-" : (i % 7 == 0 ? "+" : "");
        std::string reference = sign + digits.substr(0, static_cast<std::size_t>(point)) + "." +
                                digits.substr(static_cast<std::size_t>(point)) + "e" + std::to_string(exponent);
        std::string text = reference;
        text[text.find('.')] = separator;
        if (i % 5 == 0)
            text = " " + text + " ";
        const double expected = std::strtod(reference.c_str(), nullptr);
        ASSERT_EQ(Bits(ParseNumber(text, separator)), Bits(expected)) << "text '" << text << "'";
    }
}

// ---- FormatNumber ----

struct FormatCase {
    double value;
    const char* figure;  // with "#0.#####"
    const char* isc;     // with "#0.########"
};

void ExpectFormatted(const FormatCase& c, char separator = '.')
{
    SCOPED_TRACE(testing::Message() << "value " << c.value);
    EXPECT_EQ(FormatNumber(c.value, FigurePattern, separator), c.figure);
    EXPECT_EQ(FormatNumber(c.value, IscPattern, separator), c.isc);
}

TEST(FormatNumber, WorkedExamples)
{
    const FormatCase cases[] = {
        {0.0, "0", "0"},
        {-0.0, "0", "0"},
        {0.5, "0.5", "0.5"},
        {1.0, "1", "1"},
        {-1.0, "-1", "-1"},
        {0.0049990000017, "0.005", "0.004999"},
        {-0.0047374014553, "-0.00474", "-0.0047374"},
        {0.015625, "0.01563", "0.015625"},
        {0.001953125, "0.00195", "0.00195313"},
        {0.000004, "0", "0.000004"},
        {0.000006, "0.00001", "0.000006"},
        {-0.000001, "0", "-0.000001"},
        {0.999999, "1", "0.999999"},
        {99999.999996, "100000", "99999.999996"},
        {50009.96933795049, "50009.96934", "50009.96933795"},
        {123456789012345.67, "123456789012345.672", "123456789012345.672"},
        {1e17, "100000000000000000", "100000000000000000"},
        {1e18, "1E18", "1E18"},
        {1.2345678901234567e20, "1.23456789012346E20", "1.23456789012346E20"},
        {Inf, "INF", "INF"},
        {-Inf, "-INF", "-INF"},
        {NaN, "NAN", "NAN"},
    };
    for (const FormatCase& c : cases)
        ExpectFormatted(c);
}

TEST(FormatNumber, RoundingEdges)
{
    const FormatCase cases[] = {
        // Ties at the last decimal go away from zero, on either sign.
        {-0.015625, "-0.01563", "-0.015625"},
        {-0.001953125, "-0.00195", "-0.00195313"},
        {0.000005, "0.00001", "0.000005"},
        {-0.000005, "-0.00001", "-0.000005"},
        // A carry through all digits adds one to the integer part.
        {9.999995, "10", "9.999995"},
        {-999.9999999951, "-1000", "-1000"},
        // Far below the last decimal: no digit reaches it.
        {1e-9, "0", "0"},
        {-1e-300, "0", "0"},
        {std::numeric_limits<double>::denorm_min(), "0", "0"},
        // 18 significant digits at most, and the 18-digit step rounds ties
        // to even on the exact binary value (no second rounding follows).
        {1000000000000000.125, "1000000000000000.12", "1000000000000000.12"},
        {1000000000000000.625, "1000000000000000.62", "1000000000000000.62"},
        {1000000000000000.375, "1000000000000000.38", "1000000000000000.38"},
        {9.999999999999999e17, "999999999999999872", "999999999999999872"},
        // The 18th digit (3 of …5672607) is the first one the pattern drops.
        {123456789012.34567, "123456789012.34567", "123456789012.345673"},
        {0.1, "0.1", "0.1"},
        {123.456, "123.456", "123.456"},
    };
    for (const FormatCase& c : cases)
        ExpectFormatted(c);
}

TEST(FormatNumber, ExponentFormFromTenToTheEighteen)
{
    const FormatCase cases[] = {
        {-2.5e20, "-2.5E20", "-2.5E20"},
        {1e19, "1E19", "1E19"},
        {DBL_MAX, "1.79769313486232E308", "1.79769313486232E308"},
        {-DBL_MAX, "-1.79769313486232E308", "-1.79769313486232E308"},
        // Fifteen digits, rounded half up with a carry into the exponent.
        {9.9999999999999999e22, "1E23", "1E23"},
        {1.234567890123449e18, "1.23456789012345E18", "1.23456789012345E18"},
    };
    for (const FormatCase& c : cases)
        ExpectFormatted(c);
}

TEST(FormatNumber, UsesTheGivenSeparator)
{
    const FormatCase cases[] = {
        {0.656, "0,656", "0,656"},
        {-0.0047374014553, "-0,00474", "-0,0047374"},
        {1.2345678901234567e20, "1,23456789012346E20", "1,23456789012346E20"},
        {1e18, "1E18", "1E18"},
        {42.0, "42", "42"},
    };
    for (const FormatCase& c : cases)
        ExpectFormatted(c, ',');
}

TEST(FormatNumber, OtherDecimalCounts)
{
    EXPECT_EQ(FormatNumber(2.5, "#0.", '.'), "3");
    EXPECT_EQ(FormatNumber(-2.5, "#0.", '.'), "-3");
    EXPECT_EQ(FormatNumber(-0.4, "#0.", '.'), "0");
    EXPECT_EQ(FormatNumber(0.04, "#0.#", '.'), "0");
    // Long patterns show the 18 significant digits themselves.
    const std::string longest = "#0." + std::string(221, '#');
    ASSERT_EQ(longest.size(), 224u);
    EXPECT_EQ(FormatNumber(0.1, longest, '.'), "0.100000000000000006");
    // The double nearest 1e-200 is 9.99999999999999982100…e-201.
    EXPECT_EQ(FormatNumber(-1e-200, longest, '.'),
              "-0." + std::string(200, '0') + "999999999999999982");
}

TEST(FormatNumber, RefusedPatterns)
{
    const std::string tooLong = "#0." + std::string(222, '#');
    ASSERT_EQ(tooLong.size(), 225u);
    for (const std::string& pattern : {tooLong, tooLong + "#", std::string(300, 'x')}) {
        SCOPED_TRACE(pattern.size());
        EXPECT_THAT([&] { FormatNumber(1.0, pattern, '.'); },
                    ThrowsMessage<EConvertError>(StrEq("書式文字列が長すぎます")));
    }
    for (const char* pattern : {"", "#0", "0.##", "#0.#0", "#0,##", "##0.##", "#0.## "}) {
        SCOPED_TRACE(pattern);
        EXPECT_THAT([&] { FormatNumber(1.0, pattern, '.'); },
                    ThrowsMessage<EConvertError>(
                        StrEq(std::string("書式文字列 '") + pattern + "' は使用できません")));
    }
}
