#include "text/module_texts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/exact.h"
#include "text/cell_texts.h"
#include "text/input_file.h"
#include "text/number_text.h"
#include "text/safe_text.h"

namespace {

// Canonical keys and the other names that stand for them.
struct TKey {
    std::string_view Name;
    std::string_view OtherName;
};

constexpr std::array<TKey, 22> Keys{{
    {"IL_ref", "I_L_ref"},
    {"I0_ref", "I_o_ref"},
    {"Rs", "R_s"},
    {"Rsh_ref", "R_sh_ref"},
    {"a_ref", ""},
    {"n", ""},
    {"alpha_sc", ""},
    {"Adjust", ""},
    {"EgRef", ""},
    {"dEgdT", ""},
    {"material", "Technology"},
    {"Ns", "N_s"},
    {"Np", ""},
    {"Area", "A_c"},
    {"name", "Name"},
    // The PVsyst model ("model": "pvsyst") and its own parameters.
    {"model", ""},
    {"gamma_ref", ""},
    {"mu_gamma", ""},
    {"Rsh_0", ""},
    {"Rsh_exp", ""},
    {"d2mutau", ""},
    {"Vbi", ""},
}};

// The CEC module library's columns that describe the module but are not
// model inputs here.
constexpr std::array<std::string_view, 16> PassedOver{
    "BIPV",     "Date",     "T_NOCT",  "I_sc_ref", "V_oc_ref", "I_mp_ref", "V_mp_ref", "beta_oc",
    "gamma_r",  "gamma_pmp", "Version", "PTC",      "Bifacial", "Length",   "Width",    "Manufacturer"};

std::string Trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

[[noreturn]] void Fail(const std::string& where, const std::string& what)
{
    throw EModuleDescriptionError(where + ": " + what);
}

std::vector<TModuleField> ReadJsonFields(std::string_view text, const std::string& origin)
{
    nlohmann::ordered_json document;
    // Each object's keys so far: a key given twice is named, not silently
    // replaced by its second value.
    std::vector<std::vector<std::string>> keys;
    std::string lastKey;
    const auto watch = [&](int, nlohmann::ordered_json::parse_event_t event, nlohmann::ordered_json& parsed) {
        using TEvent = nlohmann::ordered_json::parse_event_t;
        if (event == TEvent::object_start) {
            keys.emplace_back();
        } else if (event == TEvent::object_end && !keys.empty()) {
            keys.pop_back();
        } else if (event == TEvent::key && !keys.empty()) {
            lastKey = parsed.get<std::string>();
            if (std::find(keys.back().begin(), keys.back().end(), lastKey) != keys.back().end())
                Fail(origin + " key \"" + EscapeControls(lastKey) + "\"", "the key is given twice");
            keys.back().push_back(lastKey);
        }
        return true;
    };
    try {
        document = nlohmann::ordered_json::parse(text, watch);
    } catch (const nlohmann::json::parse_error& e) {
        // The parser's message gives the line and column.
        Fail(origin, std::string("not valid JSON (") + e.what() + ")");
    } catch (const nlohmann::json::out_of_range&) {
        // A number beyond a double's range ("1e999").
        Fail(origin + " key \"" + EscapeControls(lastKey) + "\"", "the number is beyond the range of a double");
    }
    if (!document.is_object())
        Fail(origin, "a module description is one JSON object");
    std::vector<TModuleField> fields;
    for (const auto& [key, value] : document.items()) {
        const std::string where = origin + " key \"" + EscapeControls(key) + "\"";
        std::string fieldText;
        if (value.is_number_integer() || value.is_number_unsigned())
            fieldText = value.dump();
        else if (value.is_number_float())
            fieldText = RoundTripText(value.get<double>());
        else if (value.is_string())
            fieldText = value.get<std::string>();
        else if (std::find(PassedOver.begin(), PassedOver.end(), key) == PassedOver.end())
            Fail(where, "a number or a text is needed");
        fields.push_back({key, fieldText, where, '.'});
    }
    return fields;
}

std::vector<TModuleField> ReadKeyValueFields(std::string_view text, const std::string& origin)
{
    std::vector<TModuleField> fields;
    std::vector<std::pair<std::string, int>> seen;  // each key and its line
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string line = Trim(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        ++lineNumber;
        if (line.empty() || line.front() == '#')
            continue;
        const std::string where = origin + " line " + std::to_string(lineNumber);
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            Fail(where, "key=value expected, not \"" + EscapeControls(line) + "\"");
        const std::string key = Trim(line.substr(0, equals));
        for (const auto& [earlier, at] : seen)
            if (earlier == key)
                Fail(where, "the key \"" + EscapeControls(key) + "\" is given twice (also line " + std::to_string(at) + ")");
        seen.emplace_back(key, lineNumber);
        fields.push_back({key, Trim(line.substr(equals + 1)), where, '.'});
    }
    return fields;
}

double Number(const TModuleField& field, std::string_view key)
{
    // A module without shunt: the one value that may be infinite, written
    // "inf" since JSON and the number texts have no infinity.
    if (key == "Rsh_ref") {
        std::string lower = Trim(field.Text);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower == "inf" || lower == "infinity")
            return std::numeric_limits<double>::infinity();
    }
    try {
        return ParseNumber(field.Text, field.Separator);
    } catch (const Exception&) {
        Fail(field.Where, std::string(key) + " must be a number, not \"" + EscapeControls(field.Text) + "\"");
    }
}

int Count(const TModuleField& field, std::string_view key)
{
    const double value = Number(field, key);
    if (!(value >= 1 && value <= 1e6 && value == std::floor(value)))
        Fail(field.Where, std::string(key) + " must be a whole number from 1 to 1000000, not \"" +
                              EscapeControls(field.Text) + "\"");
    return static_cast<int>(value);
}

std::optional<double> Unless(double value, bool missing)
{
    return missing ? std::nullopt : std::optional<double>(value);
}

std::string FormatFigure(const std::optional<double>& figure, std::string_view pattern, char separator)
{
    return figure ? FormatNumber(*figure, pattern, separator) : std::string(MissingFigureText);
}

}  // namespace

std::vector<TModuleField> ReadModuleFields(std::string_view text, const std::string& origin)
{
    // A byte-order mark, as some editors write one, is no part of the text.
    text = WithoutByteOrderMark(text);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && text[first] == '{')
        return ReadJsonFields(text, origin);
    return ReadKeyValueFields(text, origin);
}

TModuleDescription BuildModule(const std::vector<TModuleField>& fields)
{
    // The last field of each canonical key.
    std::array<const TModuleField*, Keys.size()> given{};
    for (const TModuleField& field : fields) {
        const auto key = std::find_if(Keys.begin(), Keys.end(), [&](const TKey& k) {
            return field.Key == k.Name || (!k.OtherName.empty() && field.Key == k.OtherName);
        });
        if (key != Keys.end()) {
            given[static_cast<std::size_t>(key - Keys.begin())] = &field;
            continue;
        }
        if (std::find(PassedOver.begin(), PassedOver.end(), field.Key) == PassedOver.end())
            Fail(field.Where, "unknown key \"" + EscapeControls(field.Key) + "\"");
    }
    const auto field = [&](std::string_view name) {
        const auto key = std::find_if(Keys.begin(), Keys.end(), [&](const TKey& k) { return k.Name == name; });
        return given[static_cast<std::size_t>(key - Keys.begin())];
    };
    const auto required = [&](std::string_view name) {
        const TModuleField* f = field(name);
        if (!f)
            throw EModuleDescriptionError("The module description lacks " + std::string(name) + ".");
        return Number(*f, name);
    };

    TModuleDescription description;
    TModuleParameters& m = description.Parameters;
    if (const TModuleField* f = field("model")) {
        if (f->Text == "pvsyst")
            m.Model = TModuleModel::Pvsyst;
        else if (f->Text != "desoto")
            Fail(f->Where, "model must be \"desoto\" or \"pvsyst\", not \"" + EscapeControls(f->Text) + "\"");
    }
    const bool pvsyst = m.Model == TModuleModel::Pvsyst;
    // Each model's own keys belong to it alone.
    for (std::string_view own : {"gamma_ref", "mu_gamma", "Rsh_0", "Rsh_exp", "d2mutau", "Vbi"})
        if (const TModuleField* f = field(own); f && !pvsyst)
            Fail(f->Where, std::string(own) + " belongs to the PVsyst model: give \"model\": \"pvsyst\" with it");
    for (std::string_view own : {"a_ref", "n", "dEgdT", "Adjust"})
        if (const TModuleField* f = field(own); f && pvsyst)
            Fail(f->Where, std::string(own) + " belongs to the De Soto model; a PVsyst module takes gamma_ref, "
                                              "mu_gamma, Rsh_0, Rsh_exp, d2mutau and Vbi");
    m.IL_ref = required("IL_ref");
    m.I0_ref = required("I0_ref");
    m.Rs = required("Rs");
    m.Rsh_ref = required("Rsh_ref");
    m.AlphaIsc = required("alpha_sc");
    if (const TModuleField* f = field("Ns"))
        m.Ns = Count(*f, "Ns");
    if (const TModuleField* f = field("Np"))
        m.Np = Count(*f, "Np");
    const TModuleField* a = field("a_ref");
    const TModuleField* n = field("n");
    if (a && n)
        Fail(n->Where, "give a_ref or n, not both (a_ref is at " + a->Where + ")");
    if (pvsyst) {
        TPvsystParameters& p = m.Pvsyst;
        p.GammaRef = required("gamma_ref");
        p.RshZero = required("Rsh_0");
        if (const TModuleField* f = field("mu_gamma"))
            p.MuGamma = Number(*f, "mu_gamma");
        if (const TModuleField* f = field("Rsh_exp"))
            p.RshExp = Number(*f, "Rsh_exp");
        if (const TModuleField* f = field("d2mutau"))
            p.D2MuTau = Number(*f, "d2mutau");
        if (const TModuleField* f = field("Vbi"))
            p.Vbi = Number(*f, "Vbi");
        m.a_ref = p.GammaRef * m.Ns * BoltzmannEV * ReferenceKelvin;
    } else if (n) {
        if (!field("Ns"))
            Fail(n->Where, "n is per cell and needs Ns, the number of cells in series");
        m.a_ref = ModifiedIdeality(Number(*n, "n"), m.Ns);
    } else {
        m.a_ref = required("a_ref");
    }
    if (const TModuleField* f = field("material")) {
        try {
            const TMaterial& material = FindMaterial(f->Text);
            m.EgRef = material.EgRef;
            m.dEgdT = material.dEgdT;
        } catch (const EOutsideModel& e) {
            Fail(f->Where, e.what());
        }
    }
    if (const TModuleField* f = field("EgRef"))
        m.EgRef = Number(*f, "EgRef");
    if (const TModuleField* f = field("dEgdT"))
        m.dEgdT = Number(*f, "dEgdT");
    if (const TModuleField* f = field("Adjust"))
        m.Adjust = Number(*f, "Adjust");
    if (const TModuleField* f = field("Area"))
        m.Area = Number(*f, "Area");
    if (const TModuleField* f = field("name"))
        description.Name = f->Text;
    CheckModuleDomain(m);
    return description;
}

TJson ModuleDescriptionJson(const TModuleDescription& description)
{
    const TModuleParameters& m = description.Parameters;
    TJson json = TJson::object();
    if (m.Model == TModuleModel::Pvsyst)
        json["model"] = "pvsyst";
    if (!description.Name.empty())
        json["name"] = description.Name;
    json["IL_ref"] = JsonNumber(m.IL_ref);
    json["I0_ref"] = JsonNumber(m.I0_ref);
    json["Rs"] = JsonNumber(m.Rs);
    // JSON has no infinity; the description's own word for no shunt.
    json["Rsh_ref"] = std::isinf(m.Rsh_ref) && m.Rsh_ref > 0 ? TJson("inf") : JsonNumber(m.Rsh_ref);
    if (m.Model == TModuleModel::DeSoto)
        json["a_ref"] = JsonNumber(m.a_ref);
    json["alpha_sc"] = JsonNumber(m.AlphaIsc);
    json["EgRef"] = JsonNumber(m.EgRef);
    if (m.Model == TModuleModel::Pvsyst) {
        const TPvsystParameters& p = m.Pvsyst;
        json["gamma_ref"] = JsonNumber(p.GammaRef);
        json["mu_gamma"] = JsonNumber(p.MuGamma);
        json["Rsh_0"] = JsonNumber(p.RshZero);
        json["Rsh_exp"] = JsonNumber(p.RshExp);
        json["d2mutau"] = JsonNumber(p.D2MuTau);
        json["Vbi"] = JsonNumber(p.Vbi);
    } else {
        json["dEgdT"] = JsonNumber(m.dEgdT);
        json["Adjust"] = JsonNumber(m.Adjust);
    }
    json["Ns"] = m.Ns;
    json["Np"] = m.Np;
    if (!std::isnan(m.Area))
        json["Area"] = JsonNumber(m.Area);
    return json;
}

std::array<std::optional<double>, 9> ModuleFigureValues(const TModuleFigures& figures)
{
    const TDiodeFigures& f = figures.Diode;
    const bool dark = figures.Parameters.IL == 0;
    return {f.Isc, f.Voc, f.Pmax, Unless(f.FF, dark), Unless(figures.Efficiency, std::isnan(figures.Efficiency)),
            f.Imp, f.Vmp, f.Roc,  f.Rsc};
}

std::array<std::string, 9> FormatModuleFigures(const TModuleFigures& figures, char separator)
{
    const std::array<std::optional<double>, 9> values = ModuleFigureValues(figures);
    std::array<std::string, 9> texts;
    for (std::size_t i = 0; i < values.size(); ++i)
        texts[i] = FormatFigure(values[i], i == 0 ? IscPattern : FigurePattern, separator);
    return texts;
}
