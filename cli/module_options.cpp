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
    for (const TDatasheetOption& option : DatasheetOptions) {
        if (option.Option == "Ns")
            break;  // the shared ones are taken as the module's, sorted out later
        const std::string name(option.Option);
        AddTextOption(table, name, [column = std::string(option.Column), &options](const std::string& value) {
            options.DatasheetTexts[column] = value;
            options.DatasheetMode = true;
        });
    }
    AddTextOption(table, "write-module", [&options](const std::string& value) {
        if (value.empty() || value == "-")
            throw EUsageError("--write-module needs a file name");
        options.WriteModulePath = value;
    });
    for (const TModuleOption& option : ModuleParameterOptions) {
        const std::string name(option.Option);
        AddTextOption(table, name, [name, key = std::string(option.Key), &options](const std::string& value) {
            options.ModuleFields.push_back({key, value, "--" + name, '.'});
            options.ModuleMode = true;
        });
    }
}

namespace {

void FinishDatasheetOptions(TCliOptions& options)
{
    const std::string only = "--Isc, --Voc, --Imp, --Vmp, --beta-voc and --gamma-pmp fit one module to its datasheet: "
                             "they go with --Ns, --alpha-sc, --material, --decimal, --json and --write-module only";
    if (options.ModulePath || options.IrradianceText || options.CellTemperatureText || options.ConditionsPath ||
        options.CurvePath || options.VoltagesGiven || options.ChartPath || options.BatchPath || options.FitPath ||
        options.DatasheetPath || options.ArrayPath || options.ModelGiven || options.ParameterGiven)
        throw EUsageError(only);
    for (const TModuleField& field : options.ModuleFields) {
        const auto shared = std::find_if(DatasheetOptions.begin(), DatasheetOptions.end(),
                                         [&](const TDatasheetOption& o) { return "--" + std::string(o.Option) == field.Where; });
        if (shared == DatasheetOptions.end())
            throw EUsageError(only);
        options.DatasheetTexts[std::string(shared->Column)] = field.Text;
    }
    options.ModuleFields.clear();
    options.ModuleMode = false;
    std::string missing;
    for (const TDatasheetOption& option : DatasheetOptions)
        if (option.Column != "gamma_pmp" && option.Column != "Technology" &&
            !options.DatasheetTexts.contains(std::string(option.Column)))
            missing += (missing.empty() ? "--" : ", --") + std::string(option.Option);
    if (!missing.empty())
        throw EUsageError("a datasheet needs --Isc, --Voc, --Imp, --Vmp, --Ns, --alpha-sc and --beta-voc; missing: " +
                          missing);
}

}  // namespace

void FinishModuleOptions(TCliOptions& options)
{
    if (options.FitPath && options.ModuleMode) {
        // A module's fit: the curve's cells and conditions, nothing of a
        // module's description (parameters at one condition are not a
        // module's reference parameters).
        for (const TModuleField& field : options.ModuleFields) {
            if (field.Where != "--Ns")
                throw EUsageError("--fit fits a module's curve with --Ns, --cell-temperature and --irradiance; " +
                                  field.Where + " does not go with it");
            options.FitNsText = field.Text;
        }
        if (options.ModulePath || options.ConditionsPath || options.WriteModulePath)
            throw EUsageError("--fit fits a module's curve with --Ns, --cell-temperature and --irradiance; --module, "
                              "--conditions and --write-module do not go with it");
        if (!options.FitNsText)
            throw EUsageError("--cell-temperature and --irradiance go with --fit for a module's curve, with --Ns");
        options.ModuleFields.clear();
        options.ModuleMode = false;
        return;
    }
    if (options.DatasheetMode) {
        FinishDatasheetOptions(options);
        return;
    }
    if (!options.ModuleMode) {
        if (options.WriteModulePath)
            throw EUsageError("--write-module writes the module of --module and the module options, or the one "
                              "fitted to a datasheet's options (--Isc …)");
        return;
    }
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
