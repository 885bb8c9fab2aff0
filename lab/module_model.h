// The lab's module page without the window: the module read from the
// page's boxes, its figures and curve at the current condition, and the
// "Family" of curves at several irradiances or temperatures. Plain C++.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/module.h"
#include "fit/datasheet.h"
#include "text/module_texts.h"

// The keys of the page's boxes, in the order shown; each reads through
// BuildModule like a description file's key.
inline constexpr std::array<std::string_view, 10> ModuleBoxKeys{
    "IL_ref", "I0_ref", "Rs", "Rsh_ref", "a_ref", "alpha_sc", "Adjust", "Ns", "Np", "Area"};

// What the boxes hold at start: an 18-cell example module of 0.67 m².
inline constexpr std::array<const char*, 10> ModuleStartTexts{"7.545", "1.94e-9", "0.094", "15.72", "0.473",
                                                               "0.003", "10.6",    "18",    "1",     "0.67"};

// The page's slider ranges.
inline constexpr double MinIrradiance = 0, MaxIrradiance = 1400;  // W/m²
inline constexpr double MinCellTemperature = -40, MaxCellTemperature = 90;  // °C

// Returns the module of the box texts (ModuleBoxKeys order) and the
// material's name; each box's field is named "the <key> box" in messages,
// an empty box is a value not given.
// Throws what BuildModule throws.
TModuleParameters ModuleFromBoxes(const std::array<std::string, 10>& texts, std::string_view material,
                                  char separator);

// Returns the box whose text alone makes the module unreadable or puts it
// outside its domain (ModuleStartTexts in every other box), or none when
// only the boxes together are at fault. For marking the box a failure of
// ModuleFromBoxes comes from.
std::optional<std::size_t> ModuleBoxAtFault(const std::array<std::string, 10>& texts, std::string_view material,
                                            char separator);

// One curve: the current delivered against the voltage, generator convention.
struct TModuleCurve {
    TOperatingCondition Condition;
    std::vector<double> V;  // V
    std::vector<double> I;  // A
};

// Returns the curve at the condition in count points from 0 V to just past
// Voc (to 40·a in the dark). Throws what ModuleFigures throws.
TModuleCurve ModuleCurveAt(const TModuleParameters& module, TOperatingCondition condition,
                           std::size_t count = 201);

// Which quantity the family varies.
enum class TFamily { None, Irradiance, Temperature };

// Returns the family's conditions: 200 to 1200 W/m² in steps of 200 at the
// current temperature, or −25 to 75 °C in steps of 25 at the current
// irradiance; none for TFamily::None.
std::vector<TOperatingCondition> FamilyConditions(TFamily family, TOperatingCondition current);

// The fields of the "From datasheet…" form, in the order shown, each named
// as the plain column of a datasheet table (and the CLI's datasheet
// options); gamma_pmp may be left empty.
inline constexpr std::array<std::string_view, 8> DatasheetFieldKeys{"Isc", "Voc",      "Imp",      "Vmp",
                                                                    "Ns",  "alpha_sc", "beta_voc", "gamma_pmp"};

// Returns the fit of the form's texts (DatasheetFieldKeys order) for the
// material, read by the rule of a datasheet table's row (DatasheetOfRow:
// the coefficients in A/K and V/K unless "%/K" follows the number, this
// decimal separator) and fitted by FitDatasheet. Throws EDatasheetError
// naming the field at fault, or the values that are inconsistent together.
TDatasheetFit FitDatasheetTexts(const std::array<std::string, 8>& texts, std::string_view material, char separator);

// Returns the module page's box texts (ModuleBoxKeys order) for a fit:
// each fitted value as its shortest round-trip text with this separator,
// Ns whole, alpha_sc in A/K; Np and Area, which a datasheet does not give,
// as in current.
std::array<std::string, 10> ModuleBoxTextsOfFit(const TDatasheetFit& fit, const std::array<std::string, 10>& current,
                                                char separator);
