// FormatNumber on any double: the first eight bytes are its bits, the ninth
// picks the pattern and the separator. Each value is checked as it is and
// folded into the range where the pattern's decimals matter (about 1e-12 to
// 1e18), where raw bits rarely land. The text must be of the output form
// and read back with ParseNumber to within half a unit of the pattern's last
// decimal, beyond the value's own 18-significant-digit rounding.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "tests/fuzz/fuzz_check.h"
#include "text/number_text.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Significant digits of a digit run: from the first non-zero digit on.
std::size_t Significant(const std::string& digits)
{
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? 0 : digits.size() - first;
}

// Reads the text back; returns false (after checking that this is right)
// when ParseNumber finds it beyond the double range, which only a value
// rounded up past the largest double may give.
bool ReadBack(const std::string& text, char separator, double x, double& y)
{
    try {
        y = ParseNumber(text, separator);
        return true;
    } catch (const EOverflow&) {
        Require(std::fabs(x) > 1.7976931348623e308, "a text beyond the double range for a smaller value", text);
        return false;
    } catch (const Exception&) {
        FuzzFailure("ParseNumber refuses the text", text);
    }
}

void CheckFixedForm(double x, const std::string& text, char separator, int decimals)
{
    // -?(0|[1-9][0-9]*)(<separator>[0-9]*[1-9])?
    const bool negative = !text.empty() && text[0] == '-';
    const std::size_t separatorAt = text.find(separator);
    const std::string integer = text.substr(negative, separatorAt - negative);
    const std::string fraction = separatorAt == std::string::npos ? "" : text.substr(separatorAt + 1);
    Require(!integer.empty() && (integer == "0" || integer[0] != '0'), "malformed integer part", text);
    for (char c : integer + fraction)
        Require(IsDigit(c), "a character that is no digit", text);
    Require(separatorAt == std::string::npos || (!fraction.empty() && fraction.back() != '0'),
            "a separator without digits after it, or a trailing zero", text);
    Require(fraction.size() <= static_cast<std::size_t>(decimals), "more decimals than the pattern has", text);
    Require(Significant(integer + fraction) <= 18, "more than 18 significant digits", text);
    Require(!negative || Significant(integer + fraction) > 0, "negative zero", text);
    Require(negative == (x < 0) || Significant(integer + fraction) == 0, "wrong sign", text);

    double y = 0;
    if (!ReadBack(text, separator, x, y))
        return;
    // Half a unit of the last decimal, plus the 18-digit rounding of x (at
    // most 5e-18 of it), plus the reading's own rounding to double.
    const double halfUnit = 0.5 * std::pow(10.0, -decimals);
    const double bound = (halfUnit + std::fabs(x) * (5e-18 + 0x1p-52)) * (1 + 1e-9);
    Require(std::fabs(y - x) <= bound, "the text is further than half a unit from the value", text);
}

void CheckExponentForm(double x, const std::string& text, char separator)
{
    // -?[1-9](<separator>[0-9]*[1-9])?E[1-9][0-9]*
    const bool negative = text[0] == '-';
    Require(negative == (x < 0), "wrong sign", text);
    const std::size_t e = text.find('E');
    Require(e != std::string::npos, "no exponent for a value of 1e18 or more", text);
    std::string digits;
    for (std::size_t i = negative; i < e; ++i)
        if (!(i == negative + 1 && text[i] == separator))
            digits += text[i];
    for (char c : digits)
        Require(IsDigit(c), "a character that is no digit", text);
    Require(!digits.empty() && digits[0] != '0' && digits.size() <= 15, "not 1 to 15 significant digits", text);
    Require(digits.size() == 1 || (text[negative + 1] == separator && digits.back() != '0'),
            "separator or trailing zero out of place", text);
    const std::string exponent = text.substr(e + 1);
    Require(!exponent.empty() && exponent[0] != '0' && exponent.find_first_not_of("0123456789") == std::string::npos,
            "malformed exponent", text);
    Require(std::stoi(exponent) >= 18, "exponent form below 1e18", text);

    double y = 0;
    if (!ReadBack(text, separator, x, y))
        return;
    // Half a unit of the 15th digit is at most 5e-15 of x.
    const double bound = std::fabs(x) * (5e-15 + 5e-18 + 0x1p-52) * (1 + 1e-9);
    Require(std::fabs(y - x) <= bound, "the text is further than half a unit of its 15th digit from the value", text);
}

void Check(double x, std::string_view pattern, int decimals, char separator)
{
    const std::string text = FormatNumber(x, pattern, separator);
    if (std::isnan(x))
        return Require(text == "NAN", "not NAN", text);
    if (std::isinf(x))
        return Require(text == (x < 0 ? "-INF" : "INF"), "not INF or -INF", text);
    Require(!text.empty(), "empty text", text);
    if (std::fabs(x) >= 1e18)
        CheckExponentForm(x, text, separator);
    else
        CheckFixedForm(x, text, separator, decimals);
}

// x with its binary exponent moved into [2^-40, 2^60), sign and significand
// kept; zero, subnormals, infinities and NaN stay what they are.
double Folded(double x)
{
    if (!std::isnormal(x))
        return x;
    int exponent = 0;
    const double fraction = std::frexp(x, &exponent);
    const int folded = (exponent % 100 + 100) % 100 - 40;
    return std::ldexp(fraction, folded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::uint8_t bytes[9] = {};
    std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
    double x = 0;
    std::memcpy(&x, bytes, sizeof x);
    const bool iscPattern = bytes[8] & 1;
    const std::string_view pattern = iscPattern ? IscPattern : FigurePattern;
    const int decimals = iscPattern ? 8 : 5;
    const char separator = bytes[8] & 2 ? ',' : '.';
    try {
        Check(x, pattern, decimals, separator);
        Check(Folded(x), pattern, decimals, separator);
    } catch (...) {
        FuzzFailure("FormatNumber threw", "");
    }
    return 0;
}
