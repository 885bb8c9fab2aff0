// The datasheet table: column names, description rows, one row's values.
#include "fit/datasheet_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>

#include "core/errors.h"
#include "core/exact.h"
#include "core/module.h"
#include "text/number_text.h"

namespace {

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Each value, its name in messages, and the column names that hold it.
struct TColumnNames {
    int TDatasheetColumns::*Member;
    const char* Field;
    std::initializer_list<const char*> Names;
    bool Required;
};

const TColumnNames ColumnNames[] = {
    {&TDatasheetColumns::Name, "Name", {"name"}, false},
    {&TDatasheetColumns::Technology, "Technology", {"technology", "material"}, false},
    {&TDatasheetColumns::Ns, "Ns", {"n_s", "ns"}, true},
    {&TDatasheetColumns::Isc, "Isc", {"i_sc_ref", "isc"}, true},
    {&TDatasheetColumns::Voc, "Voc", {"v_oc_ref", "voc"}, true},
    {&TDatasheetColumns::Imp, "Imp", {"i_mp_ref", "imp"}, true},
    {&TDatasheetColumns::Vmp, "Vmp", {"v_mp_ref", "vmp"}, true},
    {&TDatasheetColumns::Alpha, "alpha_sc", {"alpha_sc"}, true},
    {&TDatasheetColumns::Beta, "beta_voc", {"beta_oc", "beta_voc"}, true},
    {&TDatasheetColumns::Gamma, "gamma_pmp", {"gamma_r", "gamma_pmp"}, false},
};

// Technologies of module libraries that the material table does not name.
// Amorphous silicon (single, double or triple junction: "a-Si", "1-a-Si",
// "2-a-Si", "3-a-Si"): the mobility gap of hydrogenated a-Si, 1.7 eV, with
// silicon's relative coefficient (about −0.46 meV/K, the shift measured on
// a-Si:H's optical gap). "Thin Film", the library's name for its thin-film
// modules other than CdTe and a-Si, which are mostly CIGS: CIGS's values.
constexpr TBandgap AmorphousSilicon{1.7, -0.0002677};
constexpr std::string_view AmorphousNames[] = {"a-Si", "1-a-Si", "2-a-Si", "3-a-Si", "amorphous", "amorphous silicon"};
constexpr std::string_view CigsNames[] = {"thin film", "thin-film"};

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The bandgap of the material a technology names, or nothing when neither
// the material table nor the library's names above know it.
std::optional<TBandgap> BandgapOfTechnology(std::string_view technology)
{
    for (std::string_view name : AmorphousNames)
        if (SameText(technology, name))
            return AmorphousSilicon;
    for (std::string_view name : CigsNames)
        if (SameText(technology, name))
            technology = "CIGS";
    try {
        const TMaterial& m = FindMaterial(technology);
        return TBandgap{m.EgRef, m.dEgdT};
    } catch (const EOutsideModel&) {
        return std::nullopt;
    }
}

const std::string& FieldText(std::span<const std::string> fields, int column)
{
    static const std::string empty;
    return column >= 0 && static_cast<std::size_t>(column) < fields.size() ? fields[static_cast<std::size_t>(column)]
                                                                          : empty;
}

double ParseValue(std::string_view text, char separator, const char* field)
{
    const std::string_view t = Trim(text);
    if (t.empty())
        throw EDatasheetError(field, std::string(field) + " is missing");
    try {
        return ParseNumber(t, separator);
    } catch (const Exception&) {
        throw EDatasheetError(field, std::string(field) + ": \"" + std::string(t) + "\" is not a number");
    }
}

}  // namespace

TDatasheetColumns DatasheetColumns(std::span<const std::string> header)
{
    TDatasheetColumns columns;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string name = Lower(Trim(header[i]));
        for (const TColumnNames& c : ColumnNames) {
            if (std::find_if(c.Names.begin(), c.Names.end(), [&](const char* n) { return name == n; }) ==
                c.Names.end())
                continue;
            if (columns.*c.Member >= 0)
                throw EDatasheetError(c.Field, "the header names " + std::string(c.Field) + " twice (columns " +
                                                   std::to_string(columns.*c.Member + 1) + " and " +
                                                   std::to_string(i + 1) + ")");
            columns.*c.Member = static_cast<int>(i);
        }
    }
    for (const TColumnNames& c : ColumnNames)
        if (c.Required && columns.*c.Member < 0) {
            std::string names;
            for (const char* n : c.Names)
                names += std::string(names.empty() ? "" : " or ") + n;
            throw EDatasheetError(c.Field, "the header has no column " + std::string(c.Field) + " (" + names + ")");
        }
    return columns;
}

bool IsDatasheetDescriptionRow(std::span<const std::string> fields)
{
    if (fields.empty())
        return false;
    const std::string first = Lower(Trim(fields[0]));
    return first == "units" || first == "[0]";
}

double ParseCoefficient(std::string_view text, char separator, std::string_view absoluteUnit, const char* field,
                        TCoefficientUnit& unit)
{
    std::string_view t = Trim(text);
    unit = TCoefficientUnit::Absolute;
    // The unit, if any, is what follows the last character a number can hold.
    std::size_t end = t.size();
    // Per °C is per K for a coefficient.
    const std::string quantity(absoluteUnit.substr(0, absoluteUnit.find('/')));
    const std::string units[] = {"%/K", "%/°C", "%/C", quantity + "/K", quantity + "/°C", quantity + "/C"};
    for (std::string_view u : units) {
        if (t.size() >= u.size() && t.substr(t.size() - u.size()) == u) {
            end = t.size() - u.size();
            unit = u.front() == '%' ? TCoefficientUnit::PercentPerK : TCoefficientUnit::Absolute;
            break;
        }
    }
    if (end == t.size()) {
        // A unit of another column ("V/K" in alpha_sc) or of nothing known.
        const std::size_t slash = t.find('/');
        if (slash != std::string_view::npos) {
            std::size_t start = slash;
            while (start > 0 && !std::isdigit(static_cast<unsigned char>(t[start - 1])) && t[start - 1] != '.' &&
                   t[start - 1] != separator)
                --start;
            throw EDatasheetError(field, std::string(field) + ": unit \"" + std::string(Trim(t.substr(start))) +
                                             "\" is not " + std::string(absoluteUnit) +
                                             (absoluteUnit == "%/K" ? "" : " or %/K"));
        }
    }
    return ParseValue(t.substr(0, end), separator, field);
}

TDatasheet DatasheetOfRow(const TDatasheetColumns& columns, std::span<const std::string> fields, char separator,
                          std::string* note)
{
    TDatasheet d;
    d.Isc = ParseValue(FieldText(fields, columns.Isc), separator, "Isc");
    d.Voc = ParseValue(FieldText(fields, columns.Voc), separator, "Voc");
    d.Imp = ParseValue(FieldText(fields, columns.Imp), separator, "Imp");
    d.Vmp = ParseValue(FieldText(fields, columns.Vmp), separator, "Vmp");
    const double ns = ParseValue(FieldText(fields, columns.Ns), separator, "Ns");
    if (!(ns >= 1 && ns <= 1e6 && ns == std::floor(ns)))
        throw EDatasheetError("Ns", "Ns must be a whole number of cells, 1 or more, not " +
                                        std::string(Trim(FieldText(fields, columns.Ns))));
    d.Ns = static_cast<int>(ns);
    d.AlphaIsc = ParseCoefficient(FieldText(fields, columns.Alpha), separator, "A/K", "alpha_sc", d.AlphaUnit);
    d.BetaVoc = ParseCoefficient(FieldText(fields, columns.Beta), separator, "V/K", "beta_voc", d.BetaUnit);
    if (columns.Gamma >= 0 && !Trim(FieldText(fields, columns.Gamma)).empty()) {
        TCoefficientUnit unit;
        d.GammaPmp = ParseCoefficient(FieldText(fields, columns.Gamma), separator, "%/K", "gamma_pmp", unit);
    }
    if (columns.Technology >= 0) {
        const std::string_view technology = Trim(FieldText(fields, columns.Technology));
        if (!technology.empty()) {
            if (const auto bandgap = BandgapOfTechnology(technology))
                d.Bandgap = *bandgap;
            else if (note != nullptr)
                *note = "technology \"" + std::string(technology) +
                        "\" is not in the material table: the bandgap of c-Si is used";
        }
    }
    return d;
}
