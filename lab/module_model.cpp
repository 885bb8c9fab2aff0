#include "lab/module_model.h"

#include "fit/datasheet_table.h"
#include "text/decimal_forms.h"
#include "text/cell_texts.h"


TModuleParameters ModuleFromBoxes(const std::array<std::string, 10>& texts, std::string_view material,
                                  char separator)
{
    std::vector<TModuleField> fields;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // An empty box is a value not given: required ones are then named
        // as missing, the area leaves the efficiency open.
        if (texts[i].find_first_not_of(" \t") == std::string::npos)
            continue;
        const std::string key(ModuleBoxKeys[i]);
        fields.push_back({key, texts[i], "the " + key + " box", separator});
    }
    fields.push_back({"material", std::string(material), "the material", '.'});
    return BuildModule(fields).Parameters;
}

std::optional<std::size_t> ModuleBoxAtFault(const std::array<std::string, 10>& texts, std::string_view material,
                                            char separator)
{
    std::array<std::string, 10> start;
    for (std::size_t i = 0; i < start.size(); ++i)
        start[i] = WithDecimalSeparator(ModuleStartTexts[i], separator);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::array<std::string, 10> alone = start;
        alone[i] = texts[i];
        try {
            ModuleFromBoxes(alone, material, separator);
        } catch (const Exception&) {
            return i;
        }
    }
    return std::nullopt;
}

TModuleCurve ModuleCurveAt(const TModuleParameters& module, TOperatingCondition condition, std::size_t count)
{
    const TModuleFigures figures = ModuleFigures(module, condition);
    TModuleCurve curve{condition, ModuleCurveVoltages(figures, count), {}};
    curve.I.resize(curve.V.size());
    ExactCurve(figures.Parameters, curve.V, curve.I);
    return curve;
}

std::vector<TOperatingCondition> FamilyConditions(TFamily family, TOperatingCondition current)
{
    std::vector<TOperatingCondition> conditions;
    if (family == TFamily::Irradiance)
        for (double G = 200; G <= 1200; G += 200)
            conditions.push_back({G, current.Tc});
    else if (family == TFamily::Temperature)
        for (double Tc = -25; Tc <= 75; Tc += 25)
            conditions.push_back({current.G, Tc});
    return conditions;
}

TDatasheetFit FitDatasheetTexts(const std::array<std::string, 8>& texts, std::string_view material, char separator)
{
    // One row of a datasheet table with plain column names: the table's
    // reading decides units, separator and the material's bandgap.
    std::vector<std::string> header(DatasheetFieldKeys.begin(), DatasheetFieldKeys.end());
    std::vector<std::string> row(texts.begin(), texts.end());
    header.emplace_back("Technology");
    row.emplace_back(material);
    return FitDatasheet(DatasheetOfRow(DatasheetColumns(header), row, separator));
}

std::array<std::string, 10> ModuleBoxTextsOfFit(const TDatasheetFit& fit, const std::array<std::string, 10>& current,
                                                char separator)
{
    const auto text = [separator](double value) { return RoundTripText(value, separator); };
    return {text(fit.IL_ref), text(fit.I0_ref),   text(fit.Rs),     text(fit.Rsh_ref),    text(fit.a_ref),
            text(fit.AlphaIsc), text(fit.Adjust), std::to_string(fit.Ns), current[8], current[9]};
}
