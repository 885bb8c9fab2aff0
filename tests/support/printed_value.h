// Compares a double with a reference value as printed in a results table:
// the printed value carries as many significant digits as it shows, and the
// actual value must round to it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

inline ::testing::AssertionResult MatchesPrinted(double actual, const std::string& printed)
{
    int digits = 0;
    bool leading = true;
    for (char c : printed) {
        if (c == 'e' || c == 'E')
            break;
        if (!std::isdigit(static_cast<unsigned char>(c)))
            continue;
        if (leading && c == '0')
            continue;
        leading = false;
        ++digits;
    }
    const double expected = std::strtod(printed.c_str(), nullptr);
    if (expected == 0.0) {
        if (actual == 0.0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << actual << " is not 0";
    }
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(expected))) - digits + 1);
    // Half a unit of the last printed digit, with room for the rounding of
    // the printed reference itself.
    if (std::fabs(actual - expected) <= 0.5 * unit * 1.0001)
        return ::testing::AssertionSuccess();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", actual);
    return ::testing::AssertionFailure() << buffer << " does not print as " << printed;
}
