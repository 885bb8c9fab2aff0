// conditions: a module's figures at each condition of a CSV, streamed in
// input order.
#include <optional>

#include "cli/module_options.h"
#include "cli/module_run.h"
#include "cli/output_file.h"
#include "cli/subcommand.h"

namespace {

void Declare(CLI::App& table, TCliOptions& options)
{
    AddInputArgument(table, options,
                     "a CSV (\"-\": standard input) with the columns G (W/m2) and Tc (degrees C)");
    AddFileOption(table, "module", options.ModulePath,
                  "the module's description, as module reads it; each option below replaces\n"
                  "the file's value");
    AddModuleOptions(table, options, false);
    AddDecimalOption(table, options);
}

// Besides refusing bad combinations, this settles the model, so it has to run before Run.
void Check(TCliOptions& options)
{
    RequireInput(options);
    // Standard input can be read through once, so at most one of the two may be "-". A missing
    // --module compares unequal and passes.
    if (options.ModulePath == "-" && options.InputPath == "-")
        throw EUsageError("the module and the conditions cannot both come from standard input");
    // Overwrites whatever model the options held, so RunModuleConditions sees the exact one.
    options.Model = TModelChoice::Exact;
}

int Run(const TCliOptions& options, const TCliStreams& streams)
{
    // The module is read before the conditions are opened: a bad description fails before any row
    // is written.
    const TModuleDescription module = ReadModuleOptions(options, streams.In);
    TInput input(*options.InputPath, streams.In, "the conditions");
    // Opened first, so a path that cannot be written fails before the run;
    // put in place only once every row has succeeded.
    if (options.WriteModulePath)
        streams.Outputs.Open(*options.WriteModulePath, "the module file").Write(ModuleFileText(module));
    // Rows go straight to standard output as they are done, so rows before a failing one have
    // already been printed and stay there.
    const std::size_t failed =
        RunModuleConditions(options, module.Parameters, input.Stream(), streams.Out, streams.Progress());
    // A nonzero exit also keeps RunCli from committing the module file opened above; it then names
    // that file on standard error as not written.
    return FailedRowsExit(failed, "failed", streams.Err);
}

}  // namespace

extern const TSubcommand ConditionsCommand{
    "conditions",
    "a module's figures at each condition (G, Tc) of a CSV",
    "FILE|- [--module FILE] [--MODULE-OPTION VALUE]... [--decimal C] [--write-module FILE]",
    "The module's figures at each condition of the input, streamed in input order: one row\n"
    "per condition with G, Tc, the nine figures at full precision and an error column\n"
    "(\"line N: ...\") for a row that fails, the other rows going on.\n",
    Declare,
    Check,
    Run,
};
