#include "cli/module_options.h"

#include <algorithm>

void AddModuleOptions(CLI::App& table, TCliOptions& options)
{
    const auto addFileOption = [&](const std::string& name, std::optional<std::string>& path) {
        AddTextOption(table, name, [name, &path, &options](const std::string& value) {
            if (value.empty())
                throw EUsageError("--" + name + " needs a file name");
            path = value;
            options.ModuleMode = true;
        });
    };
    addFileOption("module", options.ModulePath);
    addFileOption("conditions", options.ConditionsPath);
    const auto addConditionOption = [&](const std::string& name, std::optional<std::string>& text) {
        AddTextOption(table, name, [&text, &options](const std::string& value) {
            text = value;
            options.ModuleMode = true;
        });
    };
    addConditionOption("irradiance", options.IrradianceText);
    addConditionOption("cell-temperature", options.CellTemperatureText);
    for (const TModuleOption& option : ModuleParameterOptions) {
        const std::string name(option.Option);
        AddTextOption(table, name, [name, key = std::string(option.Key), &options](const std::string& value) {
            options.ModuleFields.push_back({key, value, "--" + name, '.'});
            options.ModuleMode = true;
        });
    }
}

void FinishModuleOptions(TCliOptions& options)
{
    if (!options.ModuleMode)
        return;
    for (std::size_t i = 0; i < ParameterNames.size(); ++i) {
        if (!options.ParameterGivenAt[i])
            continue;
        const std::string_view name = ParameterNames[i];
        if (name == "Rs" || name == "n")
            options.ModuleFields.push_back({std::string(name), options.Texts[i], "--" + std::string(name), '.'});
        else
            throw EUsageError("--" + std::string(name) +
                              " is a cell parameter; a module is described by --module FILE and --IL-ref, --I0-ref, "
                              "--Rs, --Rsh-ref, --a-ref or --n with --Ns, --alpha-sc, --adjust, --material, "
                              "--area, --Np");
    }
    if (options.ModelGiven && options.Model != TModelChoice::Exact)
        throw EUsageError("the scan has no module form: a module goes with --model exact only");
    options.Model = TModelChoice::Exact;
    if (options.ChartPath || options.BatchPath || options.FitPath || options.DatasheetPath || options.ArrayPath)
        throw EUsageError(std::string(options.ChartPath       ? "--chart draws the scan's chart"
                                      : options.BatchPath     ? "--batch runs cells"
                                      : options.FitPath       ? "--fit fits a cell"
                                      : options.DatasheetPath ? "--datasheet fits modules to its rows"
                                                              : "--array describes its modules itself") +
                          ": it does not go with a module; --conditions gives a module's figures at many conditions");
    if (options.ConditionsPath &&
        (options.IrradianceText || options.CellTemperatureText || options.Json || options.CurvePath ||
         options.VoltagesGiven))
        throw EUsageError("--conditions takes G and Tc from its input and writes CSV: it goes with --module, the "
                          "module's options and --decimal only");
}
