// The command lines of the programs: one option table per program, built
// with CLI11, and one rule for reading it. Both oriselle-cli and the lab take
// the seven parameter options from here, with the same texts and the same
// usage errors.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "core/errors.h"
#include "text/cell_texts.h"

// A command line that cannot be run as written; the programs answer with a
// short usage and exit code 2.
class EUsageError : public Exception {
public:
    ORISELLE_EXCEPTION_NAME(EUsageError)
    using Exception::Exception;
};

// Returns an option table without CLI11's own --help, so that the program
// adds the options it has (its help text is its own).
std::unique_ptr<CLI::App> MakeOptionTable(const std::string& program);

// Adds "--NAME TEXT" with the last given text winning, calling take with it;
// the value is the next argument whatever it looks like. take may throw
// EUsageError for a text it cannot use.
CLI::Option* AddTextOption(CLI::App& table, const std::string& name,
                           std::function<void(const std::string&)> take, const std::string& description = {});

// Adds the flag "--NAME" (no value), setting given.
CLI::Option* AddFlagOption(CLI::App& table, const std::string& name, bool& given, const std::string& description = {});

// Adds --S, --Jo, --Jph, --Rs, --Rsh, --n and --T, each writing its text into
// texts (box order) and calling given(index) when it appears.
void AddParameterOptions(CLI::App& table, TParameterTexts& texts, std::function<void(std::size_t)> given = {});

// Reads args (without the program's name) against the table: "--NAME TEXT"
// or "--NAME=TEXT" for an option with a value, "--NAME" for a flag, a later
// repetition replacing the earlier one. Positional arguments go to the
// table's positionals when it has any. Throws EUsageError ("unknown option
// '--x'", "unexpected argument 'x'", "--NAME needs a value", "--NAME takes no
// value") for what it cannot read, and whatever the options' own checks throw.
void ParseCommandLine(CLI::App& table, const std::vector<std::string>& args);
