// A subcommand of oriselle-cli. Each lives in a file of its own
// (cli/command_NAME.cpp) and stands on one line of the table in
// cli/subcommands.cpp: its options are declared on its own option table, so
// what does not go with it is simply not an option of it, and its usage
// and --help come from that table.
#pragma once

#include <array>
#include <istream>
#include <ostream>
#include <string_view>

#include "cli/options.h"
#include "cli/output_file.h"

// The streams a run writes to and reads from.
struct TCliStreams {
    std::istream& In;
    std::ostream& Out;
    std::ostream& Err;
    // The files the run writes: put in place once it has succeeded.
    TRunOutputs& Outputs;
    bool ErrIsTerminal = false;

    // Where progress goes: standard error when it is a terminal.
    std::ostream* Progress() const { return ErrIsTerminal ? &Err : nullptr; }
};

struct TSubcommand {
    std::string_view Name;
    std::string_view Summary;      // one line of the tool's --help
    std::string_view Usage;        // after "oriselle-cli NAME "
    std::string_view Description;  // its --help before the options
    // Adds the subcommand's options (and its input) to its table.
    void (*Declare)(CLI::App& table, TCliOptions& options);
    // Checks what the table cannot say once every option is read (values
    // that do not go together); throws EUsageError.
    void (*Check)(TCliOptions& options);
    // Runs it; returns the exit code. Throws what the run cannot recover
    // from, reported by RunCli.
    int (*Run)(const TCliOptions& options, const TCliStreams& streams);
};

// The subcommands, in the order --help lists them; the first is the default.
extern const std::array<const TSubcommand*, 10> Subcommands;

// The subcommand of that name, or null.
const TSubcommand* FindSubcommand(std::string_view name);

// Writes "oriselle-cli: N rows failed; see the error column" (with what
// failed) to err and returns 1, or returns 0 when none failed.
int FailedRowsExit(std::size_t failed, std::string_view what, std::ostream& err);
