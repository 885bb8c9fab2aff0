#include "cli/subcommand.h"

#include <string>

// The table of subcommands: a new one is a file of its own and a line here.
extern const TSubcommand CellCommand, BatchCommand, FitCommand, ModuleCommand, ConditionsCommand,
    DatasheetCommand, ArrayCommand, TranslateCommand, TranslateCoefficientsCommand, ModelFitCommand;

const std::array<const TSubcommand*, 10> Subcommands{
    &CellCommand,
    &BatchCommand,
    &FitCommand,
    &ModelFitCommand,
    &ModuleCommand,
    &ConditionsCommand,
    &DatasheetCommand,
    &ArrayCommand,
    &TranslateCommand,
    &TranslateCoefficientsCommand,
};

const TSubcommand* FindSubcommand(std::string_view name)
{
    for (const TSubcommand* command : Subcommands)
        if (command->Name == name)
            return command;
    return nullptr;
}

int FailedRowsExit(std::size_t failed, std::string_view what, std::ostream& err)
{
    if (failed == 0)
        return 0;
    err << "oriselle-cli: " << failed << (failed == 1 ? " row " : " rows ") << what << "; see the error column\n";
    return 1;
}
