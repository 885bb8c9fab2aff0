#include "core/domain_checks.h"

#include <cmath>

#include "core/exact.h"
#include "core/shortest_text.h"

void Outside(const char* name, const std::string& message) { throw EOutsideModel(name, message); }

void RequireFinite(const char* name, double value)
{
    if (!std::isfinite(value))
        Outside(name, std::string(name) + " must be a finite number (it is " + ShortestText(value) + ").");
}

void RequirePositive(const char* name, double value)
{
    RequireFinite(name, value);
    if (!(value > 0))
        Outside(name, std::string(name) + " must be greater than 0 (it is " + ShortestText(value) + ").");
}

void RequireNonNegative(const char* name, double value)
{
    RequireFinite(name, value);
    if (!(value >= 0))
        Outside(name, std::string(name) + " must be 0 or greater (it is " + ShortestText(value) + ").");
}
