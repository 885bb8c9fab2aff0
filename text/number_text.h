// The two number-text conversions of the window: the text of an input box to
// a double, and a figure to the text of an output box. Both take the user's
// decimal separator as a parameter, so they depend on no locale and no global
// state.
#pragma once

#include <string>
#include <string_view>

// The output patterns: "#0." followed by one "#" per optional decimal.
inline constexpr std::string_view IscPattern = "#0.########";
inline constexpr std::string_view FigurePattern = "#0.#####";

// Returns the value of a number text (blanks, optional sign, digits with an
// optional separator, optional exponent, blanks), correctly rounded to
// double. Throws EConvertError when the text is not of that form or its value
// exceeds the extended-precision range, and EOverflow when it exceeds the
// double range.
double ParseNumber(std::string_view text, char separator);

// Returns x rounded half away from zero to the pattern's number of decimals,
// judged on its 18 significant digits, with at most 18 significant digits;
// from 1e18 up the exponent form with 15 digits ("1E18"); "INF", "-INF",
// "NAN"; never "-0". Throws EConvertError for a pattern of 225 characters or
// more, or one that is not "#0." followed by "#" characters.
std::string FormatNumber(double value, std::string_view pattern, char separator);
