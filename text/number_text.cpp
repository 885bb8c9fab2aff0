#include "text/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/errors.h"

namespace {

// ---- ParseNumber ----

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void ThrowNotANumber(std::string_view text)
{
    throw EConvertError("'" + std::string(text) + "' は浮動小数点数ではありません");
}

// Reads an optional sign at pos; true for "-".
bool ReadSign(std::string_view text, std::size_t& pos)
{
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        return text[pos++] == '-';
    return false;
}

// Reads an optional exponent at pos ("e" or "E", a sign, digits); 0 without
// one. A digit is read only while the magnitude is below 500, so the
// magnitude never passes 4999 and a longer run is left over, which fails as
// text after the number.
std::int64_t ReadExponent(std::string_view text, std::size_t& pos)
{
    if (pos >= text.size() || (text[pos] != 'E' && text[pos] != 'e'))
        return 0;
    ++pos;
    const bool negative = ReadSign(text, pos);
    std::int64_t exponent = 0;
    while (pos < text.size() && IsDigit(text[pos]) && exponent < 500)
        exponent = exponent * 10 + (text[pos++] - '0');
    return negative ? -exponent : exponent;
}

// An accepted text reduced to sign × Digits × 10^Power, where Digits has no
// leading and no trailing zeros (empty for the value zero).
struct TDecimal {
    bool Negative = false;
    std::string Digits;
    std::int64_t Power = 0;
};

// The decimal exponent of the leading digit: value = d1.d2d3… × 10^LeadExponent.
std::int64_t LeadExponent(const TDecimal& d)
{
    return d.Power + static_cast<std::int64_t>(d.Digits.size()) - 1;
}

// Reads the accepted form; returns false when the text is not of that form.
bool ScanNumber(std::string_view text, char separator, TDecimal& out)
{
    std::size_t pos = 0;
    const std::size_t end = text.size();
    auto skipBlanks = [&] {
        while (pos < end && text[pos] == ' ')
            ++pos;
    };

    skipBlanks();
    out.Negative = ReadSign(text, pos);

    // Every mantissa digit, integer part then fraction part.
    std::string digits;
    std::int64_t fractionDigits = 0;
    const std::size_t mantissaStart = pos;
    while (pos < end && IsDigit(text[pos]))
        digits += text[pos++];
    if (pos < end && text[pos] == separator) {
        ++pos;
        while (pos < end && IsDigit(text[pos])) {
            digits += text[pos++];
            ++fractionDigits;
        }
    }
    if (pos == mantissaStart)
        return false;  // neither a digit nor the separator: "", "-", "E5"

    const std::int64_t exponent = ReadExponent(text, pos);

    skipBlanks();
    if (pos != end)
        return false;

    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return true;  // zero, keeping its sign
    const std::size_t last = digits.find_last_not_of('0');
    out.Digits = digits.substr(first, last - first + 1);
    const auto trailingZeros = static_cast<std::int64_t>(digits.size() - 1 - last);
    out.Power = exponent - fractionDigits + trailingZeros;
    return true;
}

// The significant decimal digits of the largest 80-bit extended number,
// (2^64 − 1) × 2^16320 ≈ 1.18973149535723176502e4932 (4933 digits before
// the point), without its trailing zeros.
const std::string& MaxExtendedDigits()
{
    static const std::string digits = [] {
        constexpr std::uint64_t Base = 1'000'000'000;  // one limb holds 9 digits
        std::vector<std::uint64_t> limbs;              // least significant first
        for (std::uint64_t v = UINT64_MAX; v != 0; v /= Base)
            limbs.push_back(v % Base);
        // 16320 = 544 × 30; a limb times 2^30 plus carry stays below 2^64.
        for (int step = 0; step < 544; ++step) {
            std::uint64_t carry = 0;
            for (auto& limb : limbs) {
                const std::uint64_t product = (limb << 30) + carry;
                limb = product % Base;
                carry = product / Base;
            }
            for (; carry != 0; carry /= Base)
                limbs.push_back(carry % Base);
        }
        std::string text = std::to_string(limbs.back());
        for (auto it = limbs.rbegin() + 1; it != limbs.rend(); ++it) {
            const std::string limb = std::to_string(*it);
            text += std::string(9 - limb.size(), '0') + limb;
        }
        text.resize(text.find_last_not_of('0') + 1);
        return text;
    }();
    return digits;
}

// True when |d| is strictly greater than the largest extended number. The
// cut is that number itself, not the midpoint half an extended unit above it
// where a rounding conversion to extended would first give infinity: the
// plain comparison is exact and needs no rounding rule, and the values in
// between (within one part in 2^65) are refused as not being numbers, while
// the largest extended number and everything below it fail later as a
// double overflow.
bool ExceedsExtendedRange(const TDecimal& d)
{
    const std::int64_t lead = LeadExponent(d);
    constexpr std::int64_t MaxExtendedLead = 4932;
    if (lead != MaxExtendedLead)
        return lead > MaxExtendedLead;
    // Same leading exponent: compare digit by digit; a shorter string that is
    // a prefix of the other is smaller, as its missing digits are zeros and
    // neither string ends in a zero.
    return d.Digits.compare(MaxExtendedDigits()) > 0;
}

// Correct rounding is decided within the first 767 significant digits of a
// decimal (the longest exact midpoint between two doubles); a digit run cut
// well after that, with a non-zero digit standing in for the rest, rounds
// the same way and keeps the converted text short.
constexpr std::size_t KeptDigits = 800;

// Returns |d| correctly rounded to double; infinity when it rounds beyond
// the double range. `text` is the text d was read from, for the message.
double ToDouble(const TDecimal& d, std::string_view text)
{
    std::string digits = d.Digits;
    std::int64_t power = d.Power;
    if (digits.size() > KeptDigits) {
        power += static_cast<std::int64_t>(digits.size() - KeptDigits);
        digits.resize(KeptDigits);
        // Digits ends in a non-zero digit, so the dropped part is above zero.
        digits += '1';
        --power;
    }
    const std::string normalised = digits + 'e' + std::to_string(power);
    const char* const end = normalised.data() + normalised.size();
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(normalised.data(), end, value);
    if (ec == std::errc::result_out_of_range) {
        // Reported both for a result that rounds to infinity and for one
        // that rounds to zero; the leading exponent tells the two apart.
        return LeadExponent(d) > 0 ? HUGE_VAL : 0.0;
    }
    // The normalised text is always of from_chars' form; anything else would
    // be a fault here, reported as the text not being a number.
    if (ec != std::errc() || ptr != end)
        ThrowNotANumber(text);
    return value;
}

// ---- FormatNumber ----

// The first 18 significant digits of a finite non-zero |x|, rounded to
// nearest with ties to even, with E such that |x| = 0.d1d2… × 10^E.
struct TSignificand {
    std::string Digits;
    int E = 0;
};

constexpr int SignificantDigits = 18;
constexpr int ExponentFormDigits = 15;
constexpr std::size_t PatternLengthLimit = 225;

TSignificand Significand(double x)
{
    // to_chars rounds the exact binary value correctly, ties to even.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x),
                                      std::chars_format::scientific, SignificantDigits - 1);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    // "d.ddddddddddddddddde±XX"
    const std::size_t ePos = text.find('e');
    TSignificand s;
    s.Digits = std::string(1, text[0]) + std::string(text.substr(2, ePos - 2));
    int exponent = 0;
    const char* expBegin = text.data() + ePos + 1;
    if (*expBegin == '+')
        ++expBegin;
    std::from_chars(expBegin, text.data() + text.size(), exponent);
    s.E = exponent + 1;
    return s;
}

// Keeps the first `count` digits, rounding half up on the next one; a carry
// out of the first digit (all nines, or count = 0) gives "1" and raises E.
void RoundHalfUp(TSignificand& s, int count)
{
    const bool up = s.Digits[static_cast<std::size_t>(count)] >= '5';
    s.Digits.resize(static_cast<std::size_t>(count));
    if (!up)
        return;
    int i = count - 1;
    while (i >= 0 && s.Digits[static_cast<std::size_t>(i)] == '9')
        s.Digits[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
        ++s.Digits[static_cast<std::size_t>(i)];
    } else {
        s.Digits = "1";
        ++s.E;
    }
}

void DropTrailingZeros(std::string& digits)
{
    const std::size_t last = digits.find_last_not_of('0');
    digits.resize(last == std::string::npos ? 0 : last + 1);
}

// The number of optional decimals of a "#0." + "#"… pattern.
int PatternDecimals(std::string_view pattern)
{
    if (pattern.size() >= PatternLengthLimit)
        throw EConvertError("書式文字列が長すぎます");
    constexpr std::string_view Prefix = "#0.";
    const bool shaped = pattern.substr(0, Prefix.size()) == Prefix
        && pattern.find_first_not_of('#', Prefix.size()) == std::string_view::npos;
    if (!shaped)
        throw EConvertError("書式文字列 '" + std::string(pattern) + "' は使用できません");
    return static_cast<int>(pattern.size() - Prefix.size());
}

// Most texts people type have few significant digits and a small exponent.
// When the digits form an integer M <= 2^53 and the decimal power P has
// |P| <= 22, M and 10^|P| are both exact doubles, so one correctly rounded
// multiplication or division gives the correctly rounded value (Clinger's
// fast path) without building a digit string. Any other text, and any text
// not of the accepted form, gives nothing and is read in full below.
std::optional<double> ParseShortNumber(std::string_view text, char separator)
{
    static constexpr double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr std::uint64_t LargestExactInteger = std::uint64_t{1} << 53;
    constexpr int LargestExactPower = 22;

    std::size_t pos = 0;
    const std::size_t end = text.size();
    while (pos < end && text[pos] == ' ')
        ++pos;
    const bool negative = ReadSign(text, pos);
    std::uint64_t mantissa = 0;
    std::int64_t power = 0;
    const std::size_t mantissaStart = pos;
    const auto takeDigit = [&](char c) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        return mantissa <= LargestExactInteger;
    };
    for (; pos < end && IsDigit(text[pos]); ++pos)
        if (!takeDigit(text[pos]))
            return std::nullopt;
    if (pos < end && text[pos] == separator) {
        for (++pos; pos < end && IsDigit(text[pos]); ++pos) {
            if (!takeDigit(text[pos]))
                return std::nullopt;
            --power;
        }
    }
    if (pos == mantissaStart)
        return std::nullopt;
    power += ReadExponent(text, pos);
    while (pos < end && text[pos] == ' ')
        ++pos;
    if (pos != end)
        return std::nullopt;
    if (mantissa == 0)
        return negative ? -0.0 : 0.0;
    if (power < -LargestExactPower || power > LargestExactPower)
        return std::nullopt;
    const auto m = static_cast<double>(mantissa);
    const double magnitude = power >= 0 ? m * PowersOfTen[power] : m / PowersOfTen[-power];
    return negative ? -magnitude : magnitude;
}

}  // namespace

double ParseNumber(std::string_view text, char separator)
{
    if (const std::optional<double> value = ParseShortNumber(text, separator))
        return *value;
    TDecimal decimal;
    if (!ScanNumber(text, separator, decimal))
        ThrowNotANumber(text);
    if (decimal.Digits.empty())
        return decimal.Negative ? -0.0 : 0.0;
    if (ExceedsExtendedRange(decimal))
        ThrowNotANumber(text);
    const double magnitude = ToDouble(decimal, text);
    // Overflow as the hardware defines it: the correctly rounded result
    // would be infinite.
    if (std::isinf(magnitude))
        throw EOverflow();
    return decimal.Negative ? -magnitude : magnitude;
}

std::string FormatNumber(double value, std::string_view pattern, char separator)
{
    const int decimals = PatternDecimals(pattern);
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0.0)
        return "0";

    const std::string sign = value < 0 ? "-" : "";
    TSignificand s = Significand(value);

    if (s.E > SignificantDigits) {
        // |x| ≥ 1e18: general exponent form, "d.dddE<E−1>".
        RoundHalfUp(s, ExponentFormDigits);
        DropTrailingZeros(s.Digits);
        std::string text = sign + s.Digits[0];
        if (s.Digits.size() > 1)
            text += separator + s.Digits.substr(1);
        return text + 'E' + std::to_string(s.E - 1);
    }

    // The significant digits that reach the last decimal of the pattern.
    const int kept = std::min(s.E + decimals, SignificantDigits);
    if (kept < 0)
        return "0";
    if (kept < SignificantDigits)
        RoundHalfUp(s, kept);
    DropTrailingZeros(s.Digits);
    if (s.Digits.empty())
        return "0";  // rounded away entirely: no "-0"

    std::string integerPart = "0";
    std::string fraction;
    if (s.E > 0) {
        const auto integerDigits = static_cast<std::size_t>(s.E);
        integerPart = s.Digits.substr(0, integerDigits);
        integerPart.resize(integerDigits, '0');
        if (s.Digits.size() > integerDigits)
            fraction = s.Digits.substr(integerDigits);
    } else {
        fraction = std::string(static_cast<std::size_t>(-s.E), '0') + s.Digits;
    }
    std::string text = sign + integerPart;
    if (!fraction.empty())
        text += separator + fraction;
    return text;
}
