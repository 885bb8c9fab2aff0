// batch: one cell a row of a CSV, each row's figures or failure, streamed
// in input order.
#include "cli/batch.h"
#include "cli/output_file.h"
#include "cli/subcommand.h"

namespace {

// The values given for these options end up in the TCliOptions that Run reads later. The figures
// are CSV whatever the model, so there is no JSON option to declare.
void Declare(CLI::App& table, TCliOptions& options)
{
    AddInputArgument(table, options,
                     "a CSV (\"-\": standard input) whose header names any of the seven parameters\n"
                     "S, Jo, Jph, Rs, Rsh, n, T; columns it does not name keep their start texts");
    AddDecimalOption(table, options);
    AddModelOption(table, options,
                   "scan [default], exact or both: with exact the figures are exact; with both\n"
                   "the exact ones come first, then scan_Isc ... scan_Rsc and scan_error");
}

// Run dereferences InputPath unconditionally, so a run without an input has to end here.
void Check(TCliOptions& options) { RequireInput(options); }

// A row that fails does not throw: RunBatch writes its failure text and counts it. Exceptions are
// left for failures of the whole run, such as a malformed header.
int Run(const TCliOptions& options, const TCliStreams& streams)
{
    TInput input(*options.InputPath, streams.In, "the batch input");
    // Progress() may be null, and RunBatch then stays silent. Workers set to 0 means one worker
    // per core.
    const std::size_t failed =
        RunBatch(input.Stream(), streams.Out, options.Separator, streams.Progress(), options.Model, options.Workers);
    // By now the good rows are already written, so failed ones show in the exit code and not as an
    // exception.
    return FailedRowsExit(failed, "failed", streams.Err);
}

}  // namespace

extern const TSubcommand BatchCommand{
    "batch",
    "one cell per CSV row: each row's nine figures or its failure",
    "FILE|- [--decimal C] [--model scan|exact|both]",
    "One calculation per row of a CSV. Writes one CSV row per input row: the seven texts,\n"
    "the nine figures at full precision (empty without a value) and an error column with\n"
    "the failure text of a row that failed (a row that is not valid CSV or has the wrong\n"
    "number of fields: \"line N: ...\", N the line where it starts); the other rows go on.\n"
    "Rows run in parallel; the output keeps the input order and each row is written as\n"
    "soon as the rows before it are. Progress goes to standard error when it is a terminal.\n",
    Declare,
    Check,
    Run,
};
