/*
 * Turns the JSON description of an array of solar cells into a TArrayDescription, and a computed
 * result back into tab-separated text, JSON or CSV. Reading goes in a fixed order, since each part
 * needs the one before: the module or cell, the layout checked against its cell count, the
 * parameters of one cell, then the conditions of all cells. Each cell is translated to its own
 * condition before the whole is checked. Messages name the member at fault by its path. Cells lie
 * in one flat list, by string, then module, then cell, counted from 0 inside and from 1 in the
 * description and the outputs.
 */
#include "text/array_texts.h"

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/exact.h"
#include "core/module.h"
#include "text/cell_texts.h"
#include "text/module_file.h"
#include "text/module_texts.h"
#include "text/safe_text.h"

namespace {

using TJson = nlohmann::ordered_json;

// Checks shared by all parts of the description. Each one either returns the checked value or
// leaves through Fail, so callers go on without an error branch.
struct TReader {
    std::string Origin;

    [[noreturn]] void Fail(const std::string& path, const std::string& what) const
    {
        throw EArrayDescriptionError(Origin, path, what);
    }

    // Hands back the same reference and no copy, so the document must outlive the result.
    const TJson& Object(const TJson& value, const std::string& path) const
    {
        if (!value.is_object())
            Fail(path, "an object {…} is needed");
        return value;
    }

    // Refuses any member not in known, so that a misspelt key is never
    // passed over.
    void OnlyKnown(const TJson& object, const std::string& path, std::initializer_list<std::string_view> known) const
    {
        for (const auto& [key, value] : object.items()) {
            bool found = false;
            for (std::string_view k : known)
                found = found || key == k;
            if (!found)
                Fail(Join(path, key), "unknown member");
        }
    }

    // An empty path means the top of the document, where the key stands alone; otherwise "bypass"
    // and "I0" give "bypass.I0". The key may be any text from the input, so its control characters
    // are escaped before it enters a message.
    static std::string Join(const std::string& path, const std::string& key)
    {
        return path.empty() ? EscapeControls(key) : path + "." + EscapeControls(key);
    }

    // Takes whole and fractional numbers alike, but no text: "25" in quotes is refused.
    double Number(const TJson& value, const std::string& path) const
    {
        if (!value.is_number())
            Fail(path, "a number is needed");
        const double x = value.get<double>();
        if (!std::isfinite(x))
            Fail(path, "must be a finite number");
        return x;
    }

    std::optional<double> OptionalNumber(const TJson& object, const std::string& path, const char* key) const
    {
        // Asked first because operator[] on a const object needs the key to exist. A member
        // present as null is not taken as missing; Number refuses it.
        if (!object.contains(key))
            return std::nullopt;
        return Number(object[key], Join(path, key));
    }

    int Count(const TJson& value, const std::string& path, int from, int to) const
    {
        // Goes by how the number is written: 20 passes, 20.0 is refused.
        if (!value.is_number_integer())
            Fail(path, "a whole number is needed");
        // The range is tested in long long, before narrowing: 4294967297 is refused, where a plain
        // int could turn it into 1.
        const auto n = value.get<long long>();
        if (n < from || n > to)
            Fail(path, "must be from " + std::to_string(from) + " to " + std::to_string(to) + ", not " +
                           std::to_string(n));
        return static_cast<int>(n);
    }
};

// Where a cell's G and Tc came from, for messages.
struct TCellCondition {
    TOperatingCondition Condition;
    // Changed together with the value, so a refusal by the model names the member that set it
    // last, such as "modules[0].cells[2].G".
    std::string GPath, TcPath;
};

}  // namespace

TArrayDescription ReadArrayDescription(std::string_view text, const std::string& origin,
                                        const std::filesystem::path& folder)
{
    const TReader r{origin};
    TJson document;
    try {
        document = TJson::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // The parser's message gives the position (or the number that
        // overflows).
        r.Fail("(document)", std::string("not valid JSON (") + e.what() + ")");
    }
    r.Object(document, "(document)");
    r.OnlyKnown(document, "", {"module", "cell", "layout", "breakdown", "bypass", "G", "Tc", "modules"});

    TArrayDescription d;

    // The module first: a .PAN module's bypass diodes may give the layout.
    const bool isModule = document.contains("module");
    // Equal means both are there or neither is. With both, "cell" is blamed as the one too many;
    // with neither, "module" is reported as missing.
    if (isModule == document.contains("cell"))
        r.Fail(isModule ? "cell" : "module", isModule ? "give \"module\" or \"cell\", not both" : "missing");
    const std::string partPath = isModule ? "module" : "cell";
    const TJson& part = document[partPath];
    std::vector<TModuleField> fields;
    std::optional<TPanModule> pan;
    std::string moduleFile;  // "the module file 'PATH'" where one is named
    if (part.is_string()) {
        // A module file, named from the description's folder.
        const std::string written = part.get<std::string>();
        if (written.empty() || written == "-")
            r.Fail(partPath, "a module file's path, or the module's parameters as an object, is needed");
        const std::string path = PathFromFolder(folder, written);
        moduleFile = "the module file '" + EscapeControls(path) + "'";
        // The file's name is put before an EOutsideModel message; the other messages carry it
        // already. The stream handed over is empty, so no module text can come in through it.
        try {
            std::istringstream none;
            TModuleFile file = OpenModuleFile(path, none);
            fields = std::move(file.Fields);
            pan = std::move(file.Pan);
        } catch (const EOutsideModel& e) {
            r.Fail(partPath, moduleFile + ": " + e.what());
        } catch (const Exception& e) {
            r.Fail(partPath, e.what());  // names the file
        }
    } else {
        if (!part.is_object())
            r.Fail(partPath, "an object {…} or a module file's path is needed");
        for (const auto& [key, value] : part.items()) {
            const std::string where = r.Origin + ": " + r.Join(partPath, key);
            // Whole numbers come first, since is_number holds for them too. dump() keeps all their
            // digits, where a double would round 9007199254740993 to 9007199254740992.
            if (value.is_number_integer())
                fields.push_back({key, value.dump(), where, '.'});
            else if (value.is_number())
                fields.push_back({key, RoundTripText(value.get<double>()), where, '.'});
            else if (value.is_string())
                fields.push_back({key, value.get<std::string>(), where, '.'});
            else
                r.Fail(r.Join(partPath, key), "a number or a text is needed");
        }
    }
    TModuleParameters module;
    try {
        // Both forms of the part, file and object, meet here as a list of fields and go through
        // the same building and checks.
        module = BuildModule(fields).Parameters;
    } catch (const EOutsideModel& e) {
        r.Fail(r.Join(partPath, e.Parameter), e.what());
    } catch (const EModuleDescriptionError& e) {
        if (part.is_string()) {
            // A missing key is named without the file it is missing from.
            const std::string what = e.what();
            r.Fail(partPath, what.find(moduleFile) == std::string::npos ? moduleFile + ": " + what : what);
        }
        // Its message already starts with the origin and the member.
        throw EArrayDescriptionError(std::string(), partPath, e.what());
    }

    // The layout: everything else is checked against it.
    const std::vector<int> panSubstrings = pan ? PanSubstrings(*pan) : std::vector<int>{};
    const char* fromPan = " (or a .PAN module whose NDiode bypass diodes share its cells evenly)";
    if (!document.contains("layout") && panSubstrings.empty())
        r.Fail("layout", std::string("missing") + (pan ? fromPan : ""));
    // The two branches make a temporary, which the reference keeps alive to the end of the
    // function. A missing layout becomes an empty object, so the checks below need no case of
    // their own for it.
    const TJson& layout = document.contains("layout") ? r.Object(document["layout"], "layout") : TJson::object();
    r.OnlyKnown(layout, "layout", {"substrings", "modules_per_string", "strings"});
    long long cellsPerModule = 0;
    // Emptied so that the counts pushed below are the only ones in the list.
    d.Layout.Substrings.clear();
    if (!layout.contains("substrings")) {
        if (panSubstrings.empty())
            r.Fail("layout.substrings", std::string("missing") + (pan ? fromPan : ""));
        d.Layout.Substrings = panSubstrings;
        // The bypass diodes share all the module's cells, so the count is Ns itself.
        cellsPerModule = module.Ns;
    } else {
        if (!layout["substrings"].is_array() || layout["substrings"].empty())
            r.Fail("layout.substrings", "a list of cell counts is needed, as [20, 20, 20]");
        for (std::size_t k = 0; k < layout["substrings"].size(); ++k) {
            // Each count is at least 1, so a module never has zero cells and the divisions by its
            // cell count hold.
            const int n = r.Count(layout["substrings"][k], "layout.substrings[" + std::to_string(k) + "]", 1, 100000);
            d.Layout.Substrings.push_back(n);
            cellsPerModule += n;
        }
    }
    if (layout.contains("modules_per_string"))
        d.Layout.ModulesPerString = r.Count(layout["modules_per_string"], "layout.modules_per_string", 1, 100000);
    if (layout.contains("strings"))
        d.Layout.Strings = r.Count(layout["strings"], "layout.strings", 1, 100000);
    // Worked out in long long, since 60 cells in 100000 modules on 100000 strings are already
    // 6e11, far beyond an int.
    const long long cells = cellsPerModule * d.Layout.ModulesPerString * d.Layout.Strings;
    // Comes before the lists with one entry per cell are made, so their size is bounded. With 60
    // cells and 20 modules a string, 8333 strings (9,999,600 cells) pass and 8334 (10,000,800) do
    // not.
    if (cells > 10000000)
        r.Fail("layout", "more than ten million cells (" + std::to_string(cells) + ")");

    // The cell's reference parameters: a module's divided among its cells.
    if (module.Np != 1)
        r.Fail(partPath + ".Np", "strings in parallel belong in layout.strings");
    if (!isModule && module.Ns != 1)
        r.Fail("cell.Ns", "a cell is one cell; give \"module\" for several");
    // Substrings [20, 20, 20] fit a module with Ns = 60; [20, 20] hold 40 and are refused.
    if (isModule && module.Ns != cellsPerModule)
        r.Fail("layout.substrings", "the substrings hold " + std::to_string(cellsPerModule) +
                                        " cells, the module has Ns = " + std::to_string(module.Ns));
    const TModuleParameters cell = CellOfModule(module);

    if (document.contains("breakdown")) {
        const TJson& b = r.Object(document["breakdown"], "breakdown");
        r.OnlyKnown(b, "breakdown", {"a", "Vbr", "m"});
        // A member left out keeps the value the description starts with, so each of the three can
        // be given alone.
        d.Breakdown.a = r.OptionalNumber(b, "breakdown", "a").value_or(d.Breakdown.a);
        d.Breakdown.Vbr = r.OptionalNumber(b, "breakdown", "Vbr").value_or(d.Breakdown.Vbr);
        d.Breakdown.m = r.OptionalNumber(b, "breakdown", "m").value_or(d.Breakdown.m);
    }
    if (document.contains("bypass")) {
        const TJson& b = r.Object(document["bypass"], "bypass");
        r.OnlyKnown(b, "bypass", {"forward_voltage", "I0", "n", "Tc"});
        if (b.contains("forward_voltage")) {
            // The two forms exclude each other, even where just one diode member stands beside the
            // clamp voltage.
            if (b.contains("I0") || b.contains("n") || b.contains("Tc"))
                r.Fail("bypass", "a clamp (forward_voltage) or a diode (I0, n, Tc), not both");
            // Kind is not touched here; it is set only for a diode.
            d.Bypass.ForwardVoltage = r.Number(b["forward_voltage"], "bypass.forward_voltage");
        } else {
            if (!b.contains("I0"))
                r.Fail("bypass.I0", "missing (or give forward_voltage for a clamp)");
            if (!b.contains("n"))
                r.Fail("bypass.n", "missing");
            d.Bypass.Kind = TBypassKind::Diode;
            d.Bypass.I0 = r.Number(b["I0"], "bypass.I0");
            const double n = r.Number(b["n"], "bypass.n");
            if (!(n > 0))
                r.Fail("bypass.n", "the ideality must be positive");
            const double Tc = r.OptionalNumber(b, "bypass", "Tc").value_or(ReferenceCellTemperature);
            if (!(Tc > -ZeroCelsius))
                r.Fail("bypass.Tc", "must lie above −273.15 °C");
            // The diode's n·k·T/q in volts, as k is in eV per kelvin and T in kelvin: n = 1 at 25
            // °C gives about 0.0257 V.
            d.Bypass.a = n * BoltzmannEV * (Tc + ZeroCelsius);
        }
    }

    // Conditions: all, then per module, then per cell.
    TCellCondition all{{ReferenceIrradiance, ReferenceCellTemperature}, "G", "Tc"};
    if (auto G = r.OptionalNumber(document, "", "G"))
        all.Condition.G = *G;
    if (auto Tc = r.OptionalNumber(document, "", "Tc"))
        all.Condition.Tc = *Tc;
    const auto modulesCount = static_cast<std::size_t>(d.Layout.ModulesPerString) * static_cast<std::size_t>(d.Layout.Strings);
    const auto perModule = static_cast<std::size_t>(cellsPerModule);
    // One entry per cell, in the flat order by string, module and cell that the index below relies
    // on.
    std::vector<TCellCondition> conditions(modulesCount * perModule, all);
    if (document.contains("modules")) {
        const TJson& modules = document["modules"];
        if (!modules.is_array())
            r.Fail("modules", "a list of modules is needed");
        // Module-wide values first, so that a cell's own wins whatever the
        // order of the entries.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t i = 0; i < modules.size(); ++i) {
                const std::string path = "modules[" + std::to_string(i) + "]";
                const TJson& entry = r.Object(modules[i], path);
                r.OnlyKnown(entry, path, {"string", "module", "G", "Tc", "cells"});
                if (!entry.contains("string"))
                    r.Fail(path + ".string", "missing");
                if (!entry.contains("module"))
                    r.Fail(path + ".module", "missing");
                const int s = r.Count(entry["string"], path + ".string", 1, d.Layout.Strings);
                const int m = r.Count(entry["module"], path + ".module", 1, d.Layout.ModulesPerString);
                // Index of the module's first cell. With 4 modules a string and 60 cells a module,
                // string 2 module 3 gives (1 · 4 + 2) · 60 = 360.
                const std::size_t first =
                    (static_cast<std::size_t>(s - 1) * static_cast<std::size_t>(d.Layout.ModulesPerString) +
                     static_cast<std::size_t>(m - 1)) * perModule;
                if (pass == 0) {
                    const auto G = r.OptionalNumber(entry, path, "G");
                    const auto Tc = r.OptionalNumber(entry, path, "Tc");
                    for (std::size_t j = 0; j < perModule; ++j) {
                        // G and Tc are set apart from each other, so an entry with G alone leaves
                        // the temperature and its path as they were. Of two entries for the same
                        // module the later one wins.
                        if (G) {
                            conditions[first + j].Condition.G = *G;
                            conditions[first + j].GPath = path + ".G";
                        }
                        if (Tc) {
                            conditions[first + j].Condition.Tc = *Tc;
                            conditions[first + j].TcPath = path + ".Tc";
                        }
                    }
                    // The cells of an entry wait for the second pass, when the module-wide values
                    // of all entries are in place.
                    continue;
                }
                if (!entry.contains("cells"))
                    continue;
                if (!entry["cells"].is_array())
                    r.Fail(path + ".cells", "a list of cells is needed");
                for (std::size_t k = 0; k < entry["cells"].size(); ++k) {
                    const std::string cellPath = path + ".cells[" + std::to_string(k) + "]";
                    const TJson& c = r.Object(entry["cells"][k], cellPath);
                    r.OnlyKnown(c, cellPath, {"cell", "G", "Tc"});
                    if (!c.contains("cell"))
                        r.Fail(cellPath + ".cell", "missing");
                    // The count fits an int, as the whole array holds at most ten million cells.
                    const int j = r.Count(c["cell"], cellPath + ".cell", 1, static_cast<int>(cellsPerModule));
                    // Cell 1 is the module's first, hence j - 1. Only the members given are
                    // changed, so the rest still comes from the module or from the top level.
                    TCellCondition& target = conditions[first + static_cast<std::size_t>(j - 1)];
                    if (auto G = r.OptionalNumber(c, cellPath, "G")) {
                        target.Condition.G = *G;
                        target.GPath = cellPath + ".G";
                    }
                    if (auto Tc = r.OptionalNumber(c, cellPath, "Tc")) {
                        target.Condition.Tc = *Tc;
                        target.TcPath = cellPath + ".Tc";
                    }
                }
            }
        }
    }

    // Every cell at its condition; the same condition is translated once.
    d.Cells.resize(conditions.size());
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        const TCellCondition& c = conditions[i];
        // Compares with the cell just before, not with all earlier ones: a module of 60 equal
        // cells is translated once, while conditions that alternate from cell to cell are
        // translated each time. The comparison is exact, so a copied cell is what a translation
        // would have given.
        if (i > 0 && c.Condition.G == conditions[i - 1].Condition.G && c.Condition.Tc == conditions[i - 1].Condition.Tc) {
            d.Cells[i] = d.Cells[i - 1];
            continue;
        }
        try {
            d.Cells[i] = TranslateToCondition(cell, c.Condition);
        } catch (const EOutsideModel& e) {
            // A refused G or Tc is laid to the member that set it for this cell; any other
            // parameter comes from the module or cell itself.
            if (e.Parameter == "G")
                r.Fail(c.GPath, e.what());
            if (e.Parameter == "Tc")
                r.Fail(c.TcPath, e.what());
            r.Fail(r.Join(partPath, e.Parameter), e.what());
        }
    }
    try {
        CheckArrayDescription(d);
    } catch (const EArrayError& e) {
        std::string what = e.what();
        // Fail writes the field again as the path, so it is cut here together with the two
        // characters after it: for a field of 11 characters, 13 are removed.
        what.erase(0, std::min(what.size(), e.Field.size() + 2));  // the field leads the core's message
        r.Fail(e.Field, what);
    } catch (const EOutsideModel& e) {
        r.Fail(e.Parameter, e.what());  // a translated cell outside the model
    }
    return d;
}

namespace {

// JSON has no infinity and no NaN, so such a value is written as null.
TJson Number(double x) { return std::isfinite(x) ? TJson(x) : TJson(nullptr); }

// The reverse of the index sum in the reader, giving counts from 1 both in s, m, c and as text.
// With 60 cells a module and 4 modules a string, cell 374 lies in module 6, which is string 2
// module 3, and 374 % 60 + 1 makes it cell 15. The substrings must not be empty, or it would
// divide by zero.
std::string Position(const TArrayDescription& d, std::size_t cell, int& s, int& m, int& c)
{
    std::size_t perModule = 0;
    for (int n : d.Layout.Substrings)
        perModule += static_cast<std::size_t>(n);
    const std::size_t module = cell / perModule;
    s = static_cast<int>(module / static_cast<std::size_t>(d.Layout.ModulesPerString)) + 1;
    m = static_cast<int>(module % static_cast<std::size_t>(d.Layout.ModulesPerString)) + 1;
    c = static_cast<int>(cell % perModule) + 1;
    return "string " + std::to_string(s) + " module " + std::to_string(m) + " cell " + std::to_string(c);
}

}  // namespace

// One line for each value, its name first and tabs between. Names may repeat: each knee, local
// maximum and conducting bypass has a line of its own.
std::string ArrayResultText(const TArrayDescription& d, const TArrayResult& r)
{
    std::string out;
    auto line = [&](const std::string& name, const std::string& value) { out += name + '\t' + value + '\n'; };
    line("Isc", RoundTripText(r.Isc));
    line("Voc", RoundTripText(r.Voc));
    line("Pmax", RoundTripText(r.Maximum.P));
    line("Vmp", RoundTripText(r.Maximum.V));
    line("Imp", RoundTripText(r.Maximum.I));
    // Without knees or local maxima there is simply no such line, unlike bypasses and hot spot,
    // which then say "none".
    for (double V : r.Knees)
        line("Knee", RoundTripText(V));
    for (const TPowerPoint& p : r.LocalMaxima)
        line("Local maximum", RoundTripText(p.V) + '\t' + RoundTripText(p.I) + '\t' + RoundTripText(p.P));
    bool any = false;
    for (const TBypassState& b : r.Bypasses)
        if (b.Conducting) {
            any = true;
            line("Bypass conducting", "string " + std::to_string(b.String + 1) + " module " +
                                          std::to_string(b.Module + 1) + " substring " + std::to_string(b.Substring + 1));
        }
    if (!any)
        line("Bypass conducting", "none");
    if (r.HotSpot.Exists) {
        int s, m, c;
        line("Hot spot", Position(d, r.HotSpot.Cell, s, m, c) + '\t' + RoundTripText(r.HotSpot.Power));
    } else {
        line("Hot spot", "none");
    }
    return out;
}

// The top-level members are there whatever the result: lists may be empty and a missing hot spot
// is null. The ordered JSON type keeps members as they were added, and the cells have to come
// last, because their text is put in at the end of the dumped tree.
std::string ArrayResultJson(const TArrayDescription& d, const TArrayResult& r)
{
    TJson out;
    out["Isc"] = Number(r.Isc);
    out["Voc"] = Number(r.Voc);
    out["Pmax"] = Number(r.Maximum.P);
    out["Vmp"] = Number(r.Maximum.V);
    out["Imp"] = Number(r.Maximum.I);
    out["knees"] = TJson::array();
    for (double V : r.Knees)
        out["knees"].push_back(Number(V));
    out["local_maxima"] = TJson::array();
    for (const TPowerPoint& p : r.LocalMaxima)
        out["local_maxima"].push_back({{"V", Number(p.V)}, {"I", Number(p.I)}, {"P", Number(p.P)}});
    out["bypass_diodes"] = TJson::array();
    // Lists all bypasses with their state, where the text form names just the conducting ones.
    for (const TBypassState& b : r.Bypasses)
        out["bypass_diodes"].push_back({{"string", b.String + 1},
                                        {"module", b.Module + 1},
                                        {"substring", b.Substring + 1},
                                        {"conducting", b.Conducting},
                                        {"V", Number(b.V)},
                                        {"I", Number(b.I)}});
    if (r.HotSpot.Exists) {
        int s, m, c;
        // Called for the three counts; the text it returns is not needed here.
        Position(d, r.HotSpot.Cell, s, m, c);
        out["hot_spot"] = {{"string", s}, {"module", m}, {"cell", c}, {"power", Number(r.HotSpot.Power)}};
    } else {
        out["hot_spot"] = nullptr;
    }
    // Every cell, written straight into the text as the tree would write
    // it: a tree with one object per cell takes gigabytes for ten million
    // cells, where the text itself is some 160 bytes a cell.
    out["cells"] = TJson::array();
    std::string text = out.dump(2);
    // How dump(2) ends when the last member is an empty list. A member added after "cells" would
    // change this ending and the cells would not be filled in.
    const std::string_view emptyCells = "\"cells\": []\n}";
    if (r.Cells.empty() || !text.ends_with(emptyCells))
        return text + '\n';
    // Cuts off the empty list and the closing brace; both are written again below, around the
    // cells. The blanks in the strings below follow the indent of 2 given to dump.
    text.resize(text.size() - emptyCells.size());
    // At most 240 bytes a cell (three numbers of up to 24 characters, three
    // counts of up to 10 digits): the text grows in place, never copied.
    text.reserve(text.size() + 240 * r.Cells.size() + 16);
    text += "\"cells\": [\n";
    std::size_t perModule = 0;
    for (int n : d.Layout.Substrings)
        perModule += static_cast<std::size_t>(n);
    const auto modules = static_cast<std::size_t>(d.Layout.ModulesPerString);
    for (std::size_t i = 0; i < r.Cells.size(); ++i) {
        // Position's arithmetic, done in place so that no text is built for each cell only to be
        // dropped.
        const std::size_t module = i / perModule;
        // The comma goes before each cell but the first, so none is left after the last.
        text += i == 0 ? "    {\n" : ",\n    {\n";
        text += "      \"string\": " + std::to_string(module / modules + 1) + ",\n";
        text += "      \"module\": " + std::to_string(module % modules + 1) + ",\n";
        text += "      \"cell\": " + std::to_string(i % perModule + 1) + ",\n";
        text += "      \"V\": " + Number(r.Cells[i].V).dump() + ",\n";
        text += "      \"I\": " + Number(r.Cells[i].I).dump() + ",\n";
        text += "      \"P\": " + Number(r.Cells[i].P).dump() + "\n    }";
    }
    // Closes the list and the object, and ends in a newline like the return without cells.
    text += "\n  ]\n}\n";
    return text;
}

std::string ArrayCurveCsv(const TArrayResult& r)
{
    std::string out = "V,I\n";
    for (std::size_t k = 0; k < r.V.size(); ++k)
        out += RoundTripText(r.V[k]) + ',' + RoundTripText(r.I[k]) + '\n';
    return out;
}
