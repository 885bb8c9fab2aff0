// The shortest text of a double that reads back to the same double: the one
// form in which the system writes a number in full precision. The text layer
// offers it as RoundTripText (with a decimal separator); the core's messages
// quote values with it.
#pragma once

#include <string>

// Returns x in the shortest form that reads back to the same double
// ("0.004999000001714", "1e-13", "-0.2"); "inf", "-inf" or "nan" for a value
// that is not finite. Throws nothing but std::bad_alloc.
std::string ShortestText(double x);
