// The command lines written before oriselle-cli had subcommands
// (`oriselle-cli --T 350`, `--batch FILE`, `--module FILE --conditions FILE`,
// `--Isc …`), mapped onto the subcommands in this one place, so that
// scripts written for them get the same output and exit codes.
#pragma once

#include <string>
#include <vector>

// Returns the arguments as a subcommand reads them: unchanged when they
// start with a subcommand's name or with --help or --version alone, the
// cell subcommand for none. An older spelling names its mode by an option:
// --Isc, --Voc, --Imp, --Vmp, --beta-voc or --gamma-pmp the datasheet,
// --conditions the conditions, --module or an option only a module has the
// module, then --batch, --fit, --datasheet and --array, else the cell; that
// option's value becomes the subcommand's input. --help anywhere gives the
// tool's help, --version its version. Throws EUsageError for an input
// option without a file name.
std::vector<std::string> SubcommandArguments(const std::vector<std::string>& args);
