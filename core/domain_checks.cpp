#include "core/domain_checks.h"

#include <cmath>

#include "core/exact.h"
#include "core/shortest_text.h"

void Outside(const std::string& name, const std::string& message) { throw EOutsideModel(name, message); }

void RequireFinite(const std::string& name, double value)
{
    if (!std::isfinite(value))
        Outside(name, name + " must be a finite number (it is " + ShortestText(value) + ").");
}

void RequirePositive(const std::string& name, double value)
{
    RequireFinite(name, value);
    if (!(value > 0))
        Outside(name, name + " must be greater than 0 (it is " + ShortestText(value) + ").");
}

double RequireNonNegative(const std::string& name, double value)
{
    RequireFinite(name, value);
    if (!(value >= 0))
        Outside(name, name + " must be 0 or greater (it is " + ShortestText(value) + ").");
    return value + 0.0;  // −0 + 0 is +0
}

TDiodeParameters CheckDiodeDomain(const TDiodeParameters& p, const TDiodeNames& names)
{
    TDiodeParameters checked = p;
    checked.IL = RequireNonNegative(names.IL, p.IL);
    RequirePositive(names.I0, p.I0);
    checked.Rs = RequireNonNegative(names.Rs, p.Rs);
    // An infinite shunt is a device without one.
    if (!(p.Rsh > 0))
        Outside(names.Rsh, names.Rsh + " must be greater than 0 (it is " + ShortestText(p.Rsh) + ").");
    RequirePositive(names.a, p.a);
    return checked;
}
