// module: a module of Ns cells under real sun, its figures and curve at one
// condition, on the exact model.
#include <optional>

#include "cli/module_options.h"
#include "cli/module_run.h"
#include "cli/output_file.h"
#include "cli/subcommand.h"

namespace {

// Only records what was given; the file is not read until Run. The callback holds options by
// reference, so options must still exist when the command line is parsed.
void Declare(CLI::App& table, TCliOptions& options)
{
    table
        .add_option_function<std::string>(
            "module",
            [&options](const std::string& value) {
                // An empty argument, as an unset shell variable in quotes gives, would otherwise
                // be stored as a path, which differs from giving no file at all.
                if (value.empty())
                    throw EUsageError("the module needs a file name");
                options.ModulePath = value;
            },
            "the module's description, a JSON object or key=value\n"
            "lines with the keys IL_ref, I0_ref, Rs, Rsh_ref, a_ref or n with Ns, alpha_sc,\n"
            "Adjust, material or EgRef and dEgdT, Np, Area, name (the CEC library's column\n"
            "names are read as well). Each option below replaces the file's value; without\n"
            "a file the options describe the whole module")
        ->type_name("[FILE]");
    AddModuleOptions(table, options, true);
    AddDecimalOption(table, options);
    AddJsonOption(table, options, "instead, one JSON object adding the module, the condition and the five\n"
                                  "parameters there");
    AddCurveOption(table, options,
                   "the curve as CSV (V,I, current positive while delivering); with \"-\" on\n"
                   "standard output in place of the figures");
    AddVoltagesOption(table, options,
                      "the curve's voltages: auto [default] 1001 points from 0 V to 1.05 Voc, or\n"
                      "FROM:TO:COUNT");
}

void Check(TCliOptions& options)
{
    // Check also settles the model: it runs after parsing, so this replaces any earlier value, and
    // Run relies on it without setting it again.
    options.Model = TModelChoice::Exact;
    // Both would write to the same stream and mix JSON with CSV. A curve written to a named file
    // can go together with --json.
    if (options.Json && options.CurvePath == "-")
        throw EUsageError("--json and --curve - both want standard output");
}

// Reads the module, stores its description if asked, then leaves the calculation and the printing
// to RunModule.
int Run(const TCliOptions& options, const TCliStreams& streams)
{
    // Filled, if at all, by ReadModuleOptions through the pointer and then handed on to RunModule;
    // it stays empty otherwise. It is declared here because both calls need it.
    std::optional<TPanModule> pan;
    const TModuleDescription module = ReadModuleOptions(options, streams.In, &pan);
    // Opened first, so a path that cannot be written fails before the run;
    // put in place once the run has succeeded.
    if (options.WriteModulePath)
        streams.Outputs.Open(*options.WriteModulePath, "the module file").Write(ModuleFileText(module));
    RunModule(options, module, streams.Out, streams.Outputs, streams.Err, pan);
    return 0;
}

}  // namespace

// The description given to --write-module is the module as read with its options applied, not a
// result of the run at G and Tc.
extern const TSubcommand ModuleCommand{
    "module",
    "a module's figures and curve at one irradiance and cell temperature",
    "[FILE] [--MODULE-OPTION VALUE]... [--irradiance G] [--cell-temperature TC]\n"
    "                           [--decimal C] [--json] [--curve FILE|-] [--voltages SPEC]\n"
    "                           [--write-module FILE]",
    "A module (Ns cells in series, Np strings in parallel) described by the five\n"
    "single-diode parameters of the whole module at 1000 W/m2 and 25 C, its short-circuit\n"
    "temperature coefficient and its cell material, translated to the condition G, Tc on\n"
    "the exact model. Prints Isc, Voc, Pmax, FF, Efficiency (Pmax/(G x Area), %), Imp,\n"
    "Vmp, Roc, Rsc.\n",
    Declare,
    Check,
    Run,
};
