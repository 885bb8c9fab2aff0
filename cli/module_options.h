// The options that describe a module (module and conditions) and the
// datasheet of one module (datasheet).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "cli/options.h"

// An option of a module parameter, its description key and its help.
struct TModuleOption {
    std::string_view Option;  // without "--"
    std::string_view Key;     // as in a module description
    std::string_view Value;   // the value's name in --help
    std::string_view Help;
};

inline constexpr std::array<TModuleOption, 14> ModuleParameterOptions{{
    {"IL-ref", "IL_ref", "A", "photocurrent at 1000 W/m2 and 25 C"},
    {"I0-ref", "I0_ref", "A", "diode saturation current at 25 C"},
    {"Rsh-ref", "Rsh_ref", "OHM", "shunt resistance at 1000 W/m2 (\"inf\": no shunt)"},
    {"a-ref", "a_ref", "V", "modified ideality factor n*Ns*k*Tref/q (or --n with --Ns)"},
    {"Ns", "Ns", "CELLS", "cells in series"},
    {"Np", "Np", "STRINGS", "strings of cells in parallel [1]"},
    {"alpha-sc", "alpha_sc", "A/K", "temperature coefficient of Isc"},
    {"adjust", "Adjust", "%", "adjustment of alpha-sc [0]"},
    {"material", "material", "M", "c-Si, CdTe, CIGS or GaAs: the bandgap and its change [c-Si]"},
    {"area", "Area", "M2", "module area, for the efficiency"},
    {"Eg-ref", "EgRef", "EV", "bandgap at 25 C, in place of --material"},
    {"dEgdT", "dEgdT", "1/K", "relative change of the bandgap, in place of --material"},
    // Declared after the others, so their fields follow as they always did.
    {"Rs", "Rs", "OHM", "series resistance of the whole module"},
    {"n", "n", "N", "ideality factor per cell, with --Ns (in place of --a-ref)"},
}};

// The datasheet of one module as options: each option and the plain column
// name of a datasheet table it stands for.
struct TDatasheetOption {
    std::string_view Option;  // without "--"
    std::string_view Column;
    std::string_view Value;   // the value's name in --help
    std::string_view Help;
};

inline constexpr std::array<TDatasheetOption, 9> DatasheetOptions{{
    {"Isc", "Isc", "A", "short-circuit current"},
    {"Voc", "Voc", "V", "open-circuit voltage"},
    {"Imp", "Imp", "A", "current at the maximum-power point"},
    {"Vmp", "Vmp", "V", "voltage at the maximum-power point"},
    {"beta-voc", "beta_voc", "COEF", "temperature coefficient of Voc: V/K, or %/K when the text says so"},
    {"gamma-pmp", "gamma_pmp", "%/K", "temperature coefficient of Pmax (fits Adjust)"},
    {"Ns", "Ns", "N", "cells in series"},
    {"alpha-sc", "alpha_sc", "COEF", "temperature coefficient of Isc: A/K, or %/K (\"0.06%/K\") relative to Isc"},
    {"material", "Technology", "M", "c-Si, CdTe, CIGS or GaAs [c-Si]"},
}};

// Adds --irradiance (G, W/m², into options.IrradianceText) and
// --cell-temperature (Tc, °C, into options.CellTemperatureText), each with
// the subcommand's own description.
void AddIrradianceOption(CLI::App& table, TCliOptions& options, const std::string& description);
void AddCellTemperatureOption(CLI::App& table, TCliOptions& options, const std::string& description);

// Adds the module's parameter options (ModuleParameterOptions, each a
// field of options.ModuleFields), --irradiance and --cell-temperature when
// withCondition, and --write-module.
void AddModuleOptions(CLI::App& table, TCliOptions& options, bool withCondition);

// Adds the datasheet options (DatasheetOptions, into options.DatasheetTexts).
void AddDatasheetOptions(CLI::App& table, TCliOptions& options);

// Adds "--NAME FILE", a file name that may not be empty, into path.
void AddFileOption(CLI::App& table, const std::string& name, std::optional<std::string>& path,
                   const std::string& description);
