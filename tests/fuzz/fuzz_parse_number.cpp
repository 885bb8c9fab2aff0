// ParseNumber on any bytes: the first byte is the decimal separator, the
// rest the text. The text is judged by a grammar checker of its own, written
// from the accepted form step by step, and an accepted text's value by the C
// library's correctly rounded strtod on the same digits.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "tests/fuzz/fuzz_check.h"
#include "text/number_text.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A text taken apart by the grammar.
struct TParts {
    bool Negative = false;
    std::string IntegerDigits;
    std::string FractionDigits;
    long Exponent = 0;
};

// Walks the accepted form: blanks, sign, digits, separator and digits (one
// character at least between them), exponent whose digits are read only
// while its magnitude is below 500, blanks, end. False when the text is not
// of that form.
bool Accepts(std::string_view text, char separator, TParts& parts)
{
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
    auto more = [&] { return i < text.size(); };

    while (more() && text[i] == ' ')
        ++i;
    if (more() && (text[i] == '+' || text[i] == '-'))
        parts.Negative = text[i++] == '-';
    const std::size_t mantissa = i;
    while (more() && IsDigit(text[i]))
        parts.IntegerDigits += text[i++];
    if (more() && text[i] == separator) {
        ++i;
        while (more() && IsDigit(text[i]))
            parts.FractionDigits += text[i++];
    }
    if (i == mantissa)
        return false;
    if (more() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negative = false;
        if (at(i) == '+' || at(i) == '-')
            negative = text[i++] == '-';
        long magnitude = 0;
        while (more() && IsDigit(text[i]) && magnitude < 500)
            magnitude = magnitude * 10 + (text[i++] - '0');
        parts.Exponent = negative ? -magnitude : magnitude;
    }
    while (more() && text[i] == ' ')
        ++i;
    return !more();
}

// The digits of the largest 80-bit extended number, exactly: glibc prints
// every digit of a long double.
std::string LargestExtendedDigits()
{
    char buffer[5000];
    const int length = std::snprintf(buffer, sizeof buffer, "%.0Lf", LDBL_MAX);
    return std::string(buffer, static_cast<std::size_t>(length));
}

// True when the accepted number's magnitude is above the largest extended
// number; both are compared as integer digit strings scaled to one length.
bool AboveExtendedRange(const TParts& parts)
{
    static const std::string largest = LargestExtendedDigits();
    std::string digits = parts.IntegerDigits + parts.FractionDigits;
    digits.erase(0, digits.find_first_not_of('0'));
    // Digits × 10^scale is the value.
    const long scale = parts.Exponent - static_cast<long>(parts.FractionDigits.size());
    const long places = static_cast<long>(digits.size()) + scale;  // digits before the point
    const long largestPlaces = static_cast<long>(largest.size());
    if (places != largestPlaces)
        return places > largestPlaces;
    // Same number of places before the point: compare digit by digit, the
    // shorter one padded with zeros.
    const std::size_t length = std::max(digits.size(), largest.size());
    digits.resize(length, '0');
    std::string bound = largest;
    bound.resize(length, '0');
    return digits > bound;
}

bool AllZero(const TParts& parts)
{
    const std::string digits = parts.IntegerDigits + parts.FractionDigits;
    return digits.find_first_not_of('0') == std::string::npos;
}

// The same digits in the "C" locale's syntax, converted by strtod.
double Strtod(const TParts& parts)
{
    const std::string normalised = std::string(parts.Negative ? "-" : "") + "0" + parts.IntegerDigits + "." +
                                   parts.FractionDigits + "0e" + std::to_string(parts.Exponent);
    return std::strtod(normalised.c_str(), nullptr);
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char separator = static_cast<char>(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string notANumber = "'" + std::string(text) + "' は浮動小数点数ではありません";

    TParts parts;
    const bool accepted = Accepts(text, separator, parts);
    const bool tooLarge = accepted && !AllZero(parts) && AboveExtendedRange(parts);
    const double expected = accepted ? Strtod(parts) : 0.0;
    try {
        const double value = ParseNumber(text, separator);
        Require(accepted, "a text outside the grammar was accepted", text);
        Require(!tooLarge, "a value above the extended range was accepted", text);
        Require(SameBits(value, expected), "the value is not the correctly rounded one", text);
    } catch (const EConvertError& e) {
        Require(!accepted || tooLarge, "a text of the grammar was refused", text);
        // what() is a C string: a NUL typed into the text ends it there.
        Require(std::strcmp(e.what(), notANumber.c_str()) == 0, "wrong message", text);
    } catch (const EOverflow&) {
        Require(accepted && !tooLarge && std::isinf(expected), "EOverflow for a value within the double range", text);
    } catch (...) {
        FuzzFailure("an exception other than EConvertError or EOverflow", text);
    }
    return 0;
}
