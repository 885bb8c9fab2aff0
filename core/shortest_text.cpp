#include "core/shortest_text.h"

#include <charconv>

std::string ShortestText(double x)
{
    // The longest shortest form of a double is 24 characters
    // ("-2.2250738585072014e-308").
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
    return std::string(buffer, result.ptr);
}
