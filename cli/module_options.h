// The module mode's options of oriselle-cli. The mode is chosen by --module
// or by any option only a module has; in it --Rs and --n are the module's
// (whole-module series resistance, ideality per cell) and the cell's other
// parameters (--S, --Jo, --Jph, --Rsh, --T) are usage errors.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "cli/options.h"

// An option of a module parameter and its description key.
struct TModuleOption {
    std::string_view Option;  // without "--"
    std::string_view Key;     // as in a module description
};

inline constexpr std::array<TModuleOption, 12> ModuleParameterOptions{{
    {"IL-ref", "IL_ref"},
    {"I0-ref", "I0_ref"},
    {"Rsh-ref", "Rsh_ref"},
    {"a-ref", "a_ref"},
    {"Ns", "Ns"},
    {"Np", "Np"},
    {"alpha-sc", "alpha_sc"},
    {"adjust", "Adjust"},
    {"material", "material"},
    {"area", "Area"},
    {"Eg-ref", "EgRef"},
    {"dEgdT", "dEgdT"},
}};

// The datasheet of one module as options: each option and the plain column
// name of a datasheet table it stands for. --Ns, --alpha-sc and --material
// are the module's options too; any of the first six selects the datasheet.
struct TDatasheetOption {
    std::string_view Option;  // without "--"
    std::string_view Column;
};

inline constexpr std::array<TDatasheetOption, 9> DatasheetOptions{{
    {"Isc", "Isc"},
    {"Voc", "Voc"},
    {"Imp", "Imp"},
    {"Vmp", "Vmp"},
    {"beta-voc", "beta_voc"},
    {"gamma-pmp", "gamma_pmp"},
    {"Ns", "Ns"},
    {"alpha-sc", "alpha_sc"},
    {"material", "Technology"},
}};

// Adds the options only the module mode has to the table: --module,
// --irradiance, --cell-temperature, --conditions and ModuleParameterOptions,
// each setting options.ModuleMode when it appears, the datasheet's own
// options (DatasheetMode) and --write-module. An empty file name is a usage
// error.
void AddModuleOptions(CLI::App& table, TCliOptions& options);

// Completes the datasheet mode once every option is read: --Ns, --alpha-sc
// and --material go to the datasheet. Throws EUsageError for a required
// datasheet value not given and for any option the datasheet does not go
// with. Then completes the module mode: --Rs and --n become
// module fields, the model is the exact one. Throws EUsageError for a cell
// parameter, --model scan or both, --chart, --batch or --fit in module mode,
// and for --conditions with --irradiance, --cell-temperature, --json or
// --curve; and --write-module outside both modes. Does nothing else outside
// the module mode.
void FinishModuleOptions(TCliOptions& options);
