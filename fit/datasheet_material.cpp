#include "fit/datasheet_material.h"

#include <algorithm>
#include <cctype>
#include <string>

// TEMPORARY until the module's material table lands.
std::optional<TBandgap> BandgapOfTechnology(std::string_view technology)
{
    std::string t(technology);
    for (char& c : t)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "c-si" || t == "si" || t == "mono-c-si" || t == "multi-c-si")
        return TBandgap{1.121, -0.0002677};
    if (t == "cdte")
        return TBandgap{1.475, -0.0003};
    if (t == "cigs" || t == "cis")
        return TBandgap{1.010, -0.00011};
    if (t == "gaas")
        return TBandgap{1.424, -0.000433};
    return std::nullopt;
}
