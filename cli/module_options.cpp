#include "cli/module_options.h"

void AddFileOption(CLI::App& table, const std::string& name, std::optional<std::string>& path,
                   const std::string& description)
{
    AddTextOption(
        table, name,
        [name, &path](const std::string& value) {
            if (value.empty())
                throw EUsageError("--" + name + " needs a file name");
            path = value;
        },
        description)
        ->type_name("FILE");
}

void AddIrradianceOption(CLI::App& table, TCliOptions& options, const std::string& description)
{
    AddTextOption(
        table, "irradiance", [&options](const std::string& value) { options.IrradianceText = value; }, description)
        ->type_name("G");
}

void AddCellTemperatureOption(CLI::App& table, TCliOptions& options, const std::string& description)
{
    AddTextOption(
        table, "cell-temperature", [&options](const std::string& value) { options.CellTemperatureText = value; },
        description)
        ->type_name("TC");
}

void AddModuleOptions(CLI::App& table, TCliOptions& options, bool withCondition)
{
    if (withCondition) {
        AddIrradianceOption(table, options, "irradiance G, W/m2 [1000]");
        AddCellTemperatureOption(table, options, "cell temperature Tc, degrees C [25]");
    }
    for (const TModuleOption& option : ModuleParameterOptions) {
        const std::string name(option.Option);
        AddTextOption(
            table, name,
            [name, key = std::string(option.Key), &options](const std::string& value) {
                options.ModuleFields.push_back({key, value, "--" + name, '.'});
            },
            std::string(option.Help))
            ->type_name(std::string(option.Value));
    }
    AddTextOption(
        table, "write-module",
        [&options](const std::string& value) {
            if (value.empty() || value == "-")
                throw EUsageError("--write-module needs a file name");
            options.WriteModulePath = value;
        },
        "also writes the module (its options applied) as a JSON description\nthat module reads back to the same "
        "numbers")
        ->type_name("FILE");
}

void AddDatasheetOptions(CLI::App& table, TCliOptions& options)
{
    for (const TDatasheetOption& option : DatasheetOptions)
        AddTextOption(
            table, std::string(option.Option),
            [column = std::string(option.Column), &options](const std::string& value) {
                options.DatasheetTexts[column] = value;
            },
            std::string(option.Help))
            ->type_name(std::string(option.Value));
}
