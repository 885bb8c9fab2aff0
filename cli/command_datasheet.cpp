// datasheet: a module's single-diode model fitted to its datasheet, for each
// row of a CSV or for one datasheet given as options.
#include "cli/datasheet_run.h"
#include "cli/datasheet_single.h"
#include "cli/module_options.h"
#include "cli/output_file.h"
#include "cli/subcommand.h"

namespace {

// Two forms of the command share this table: an input file of many datasheets, or one datasheet
// spelled out as options. Neither form can be marked as required here, because each stands in for
// the other; Check decides which one was meant.
void Declare(CLI::App& table, TCliOptions& options)
{
    AddInputArgument(table, options,
                     "a CSV of datasheets (\"-\": standard input), one module a row: the CEC module\n"
                     "library's layout (N_s, I_sc_ref, V_oc_ref, I_mp_ref, V_mp_ref, alpha_sc,\n"
                     "beta_oc, gamma_r, Technology; its units and name rows skipped) or plain\n"
                     "names (Ns, Isc, Voc, Imp, Vmp, alpha_sc, beta_voc, gamma_pmp). Or, in its\n"
                     "place, one datasheet as the options --Isc ... --material");
    AddDatasheetOptions(table, options);
    AddDecimalOption(table, options);
    AddJsonOption(table, options,
                  "one datasheet's fit as one JSON object: \"datasheet\" (the texts as given),\n"
                  "\"parameters\", \"residuals\", \"warnings\", \"iterations\"; \"failure\" (with\n"
                  "\"field\") when there is no model");
    AddTextOption(
        table, "write-module",
        [&options](const std::string& value) {
            // Thrown while the command line is being parsed, so it ends as a usage error before
            // any fit. "-" is refused because standard output already carries the fit.
            if (value.empty() || value == "-")
                throw EUsageError("--write-module needs a file name");
            options.WriteModulePath = value;
        },
        "also writes one datasheet's fitted module as a description module reads")
        ->type_name("FILE");
}

// InputPath alone decides the form, here and again in Run, so the two must go on testing the same
// thing.
void Check(TCliOptions& options)
{
    // With an input file, the options of a single datasheet have no row to belong to, and the
    // early return skips the search for missing options, which would otherwise reject each such
    // run.
    if (options.InputPath) {
        if (!options.DatasheetTexts.empty() || options.Json || options.WriteModulePath)
            throw EUsageError("datasheet FILE fits a module to each row of its input: it goes with --decimal only");
        return;
    }
    // Gathers all missing options before failing, so one message names them together, for example
    // "--Imp, --Vmp". A command with neither a file nor options ends here too.
    std::string missing;
    // The power coefficient and the material may be left out. DatasheetTexts is looked up by
    // column name, while the message shows the option's spelling, so both names of an entry are
    // needed.
    for (const TDatasheetOption& option : DatasheetOptions)
        if (option.Column != "gamma_pmp" && option.Column != "Technology" &&
            !options.DatasheetTexts.contains(std::string(option.Column)))
            missing += (missing.empty() ? "--" : ", --") + std::string(option.Option);
    if (!missing.empty())
        throw EUsageError("a datasheet needs --Isc, --Voc, --Imp, --Vmp, --Ns, --alpha-sc and --beta-voc; missing: " +
                          missing);
}

int Run(const TCliOptions& options, const TCliStreams& streams)
{
    // A single datasheet has no failed rows to count: if it cannot be fitted, that has to arrive
    // as an exception, since a normal return gives exit code 0.
    if (!options.InputPath) {
        RunDatasheetOptions(options, streams.Out);
        return 0;
    }
    TInput input(*options.InputPath, streams.In, "the datasheets");
    const std::size_t failed = RunDatasheets(input.Stream(), streams.Out, options.Separator, streams.Progress(), options.Workers);
    // The count becomes the exit code after the output is complete; rows without a model do not
    // stop the others.
    return FailedRowsExit(failed, "without a model", streams.Err);
}

}  // namespace

extern const TSubcommand DatasheetCommand{
    "datasheet",
    "a module's single-diode model fitted to each datasheet of a CSV, or to one",
    "FILE|- [--decimal C]\n"
    "       oriselle-cli datasheet --Isc A --Voc V --Imp A --Vmp V --Ns N --alpha-sc COEF --beta-voc COEF\n"
    "                              [--gamma-pmp %/K] [--material M] [--decimal C] [--json] [--write-module FILE]",
    "Fits a module's IL_ref, I0_ref, Rs, Rsh_ref, a_ref (and with a power coefficient the\n"
    "CEC Adjust) to a datasheet: current Isc at 0 V, none at Voc, Imp at Vmp with dP/dV = 0\n"
    "there, and none at Voc + beta_voc x 2 K two kelvin warmer. alpha_sc is in A/K and\n"
    "beta_voc in V/K unless the value carries %/K (also %/C) relative to Isc or Voc;\n"
    "gamma_pmp is in %/K. For a CSV, one row per module: the inputs, the parameters, the\n"
    "six relative residuals of the exact model, warnings and the error of a row without a\n"
    "model, streamed like batch (exit 1 when a row has no model). For one datasheet the\n"
    "parameters one a line, each the shortest text that reads back to the same number, then\n"
    "the residuals and any warning.\n",
    Declare,
    Check,
    Run,
};
