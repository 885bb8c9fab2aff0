// The command line of oriselle-cli: a subcommand (cli/subcommand.h) and the
// options it declares, read into one value.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "report/command_line.h"
#include "text/cell_texts.h"
#include "text/module_texts.h"

struct TSubcommand;

// Which calculation gives the figures and the curve: the window's scan, the
// exact solution of the same model, or both side by side.
enum class TModelChoice { Scan, Exact, Both };

struct TCliOptions {
    // What runs: null for the overview's --help and --version.
    const TSubcommand* Command = nullptr;
    bool Help = false;
    bool Version = false;

    TParameterTexts Texts = StartParameterTexts();  // as given, start texts for the rest
    char Separator = '.';                           // decimal separator of the texts
    bool Json = false;
    TModelChoice Model = TModelChoice::Scan;
    // The exact curve's voltages: "auto", "scan" or "FROM:TO:COUNT".
    std::string Voltages = "auto";
    bool VoltagesGiven = false;
    std::optional<std::string> CurvePath;  // "-" for standard output
    std::optional<std::string> ChartPath;
    // The subcommand's input (the batch, the measured curve, the datasheets,
    // the conditions, the array or module description); "-" for standard input.
    std::optional<std::string> InputPath;

    // A module: its description file (--module of conditions, the input of
    // module) and the options replacing the file's values, in table order.
    std::optional<std::string> ModulePath;
    std::vector<TModuleField> ModuleFields;
    std::optional<std::string> IrradianceText;       // G, W/m²
    std::optional<std::string> CellTemperatureText;  // Tc, °C
    // fit: --Ns, a module's curve; and whether a cell's --S or --T was given.
    std::optional<std::string> FitNsText;
    bool CellParameterGiven = false;

    // One datasheet as options: its texts by the plain column name of a
    // datasheet table ("Isc", "alpha_sc", …).
    std::map<std::string, std::string> DatasheetTexts;
    // translate and translate-coefficients: the curve files (procedure 3
    // takes two), the texts of their options by name ("procedure", "alpha",
    // …) and --csv.
    std::vector<std::string> InputPaths;
    std::map<std::string, std::string> NamedTexts;
    bool Csv = false;

    // Where --write-module writes the module (fitted or described).
    std::optional<std::string> WriteModulePath;
    // model-fit: the module's cells in series and the form fitted.
    int ModelFitNs = 0;
    std::string ModelFitForm = "desoto";

    // How many workers a streamed run (batch, conditions, datasheet, a file
    // of curves) uses; 0: one per core. No option sets it: the tests do.
    unsigned Workers = 0;
};

// Returns the options of the arguments (without the program name): a
// subcommand and its options, or an older spelling (cli/old_spellings.h).
// A later repetition of an option replaces the earlier one. Throws
// EUsageError for an unknown subcommand or option, a missing or superfluous
// value, a value an option cannot use, or options that cannot go together.
TCliOptions ParseCliOptions(const std::vector<std::string>& args);

// The lines shown after a usage error in the arguments: the usage of their
// subcommand, or of the whole tool.
std::string UsageText(const std::vector<std::string>& args);

// The --help text of the tool (the subcommands) or of one subcommand (its
// options, from its table).
std::string HelpText(const TSubcommand* command);

// The one line of --version: "oriselle-cli VERSION".
extern const char* const VersionText;

// Options that several subcommands declare, each written once.
void AddDecimalOption(CLI::App& table, TCliOptions& options);
void AddJsonOption(CLI::App& table, TCliOptions& options, const std::string& description);
void AddCurveOption(CLI::App& table, TCliOptions& options, const std::string& description);
void AddModelOption(CLI::App& table, TCliOptions& options, const std::string& description);
void AddVoltagesOption(CLI::App& table, TCliOptions& options, const std::string& description);
// The subcommand's input, a positional FILE|- ("-" is standard input).
void AddInputArgument(CLI::App& table, TCliOptions& options, const std::string& description);
// Throws EUsageError naming the subcommand when no input was given.
void RequireInput(const TCliOptions& options);
