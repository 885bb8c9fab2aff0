#include "lab/module_model.h"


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
