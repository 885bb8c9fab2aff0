// The command line of oriselle-cli: what it asks for, and its usage texts.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "report/command_line.h"
#include "text/cell_texts.h"
#include "text/module_texts.h"

// Which calculation gives the figures and the curve: the window's scan, the
// exact solution of the same model, or both side by side.
enum class TModelChoice { Scan, Exact, Both };

struct TCliOptions {
    TParameterTexts Texts = StartParameterTexts();  // as given, start texts for the rest
    bool ParameterGiven = false;                    // any --S … --T on the command line
    char Separator = '.';                           // decimal separator of the texts
    bool Json = false;
    bool Help = false;
    TModelChoice Model = TModelChoice::Scan;
    // The exact curve's voltages: "auto", "scan" or "FROM:TO:COUNT".
    std::string Voltages = "auto";
    bool VoltagesGiven = false;
    bool Version = false;
    std::optional<std::string> CurvePath;  // "-" for standard output
    std::optional<std::string> ChartPath;
    std::optional<std::string> BatchPath;  // "-" for standard input
    std::optional<std::string> FitPath;    // "-" for standard input
    std::optional<std::string> FitNsText;  // --Ns with --fit: a module's fit
    std::optional<std::string> DatasheetPath;  // "-" for standard input
    std::optional<std::string> ArrayPath;  // "-" for standard input
    bool OtherParameterGiven = false;      // a parameter other than S and T
    std::array<bool, 7> ParameterGivenAt{};  // which of --S … --T were given, box order
    bool ModelGiven = false;                 // --model on the command line

    // The module mode (cli/module_options.h): chosen by --module or any
    // option only a module has.
    bool ModuleMode = false;
    std::optional<std::string> ModulePath;
    std::vector<TModuleField> ModuleFields;  // from the options, after the file's
    std::optional<std::string> IrradianceText;       // G, W/m²
    std::optional<std::string> CellTemperatureText;  // Tc, °C
    std::optional<std::string> ConditionsPath;       // "-" for standard input

    // One datasheet as options (cli/module_options.h): its texts by the
    // plain column name of a datasheet table ("Isc", "alpha_sc", …).
    bool DatasheetMode = false;
    std::map<std::string, std::string> DatasheetTexts;
    // Where --write-module writes the module (fitted or described).
    std::optional<std::string> WriteModulePath;
};

// Returns the options of the arguments (without the program name); a later
// repetition of an option replaces the earlier one. Throws EUsageError for
// an unknown option, a missing or superfluous value, a --decimal that is not
// one character, or options that cannot go together.
TCliOptions ParseCliOptions(const std::vector<std::string>& args);

// The few lines shown after a usage error.
extern const char* const UsageText;

// The whole --help text.
extern const char* const HelpText;

// The one line of --version: "oriselle-cli VERSION".
extern const char* const VersionText;
