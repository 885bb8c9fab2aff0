/*
 * Turns the bytes of a .PAN file into module parameters in stages: the bytes are checked, cut into
 * lines, gathered into key maps for two blocks, and then read key by key. The maps point into the
 * vector of lines, and the lines are views into the text, so each stage must outlive the next.
 * Failures of form go through one throwing helper that puts the origin, and a line number where
 * one applies, before the message. Two further functions derive a power comparison and a substring
 * layout from the finished module.
 */
#include "text/pan_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "core/exact.h"
#include "text/input_file.h"
#include "text/number_text.h"
#include "text/safe_text.h"

namespace {

// Being [[noreturn]], it lets value-returning methods such as Optional and Required end in a call
// to it.
[[noreturn]] void Fail(const std::string& where, const std::string& what)
{
    throw EModuleDescriptionError(where + ": " + what);
}

// Key and Value are views, valid only as long as the file's bytes are. On a line without "=" Key
// holds the whole trimmed line and HasValue is false, which tells it from a line such as
// "Comment=" whose value is merely empty.
struct TLine {
    int Number;
    // Counted in bytes, a tab as one, so a line indented by one tab is shallower than a line
    // indented by two spaces.
    std::size_t Indent;
    std::string_view Key, Value;
    bool HasValue;
};

std::string_view Trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A byte no text file holds: NUL and the control characters other than
// tab, line feed, form feed and carriage return.
bool IsBinaryByte(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F; }

// The bytes of non-ASCII UTF-8 characters are 0x80 and above, so they pass.
bool HasBinaryBytes(std::string_view bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return IsBinaryByte(static_cast<unsigned char>(c)); });
}

// Blank lines are dropped but still counted: "a", an empty line and "b=1" give two entries,
// numbered 1 and 3.
std::vector<TLine> SplitLines(std::string_view text)
{
    std::vector<TLine> lines;
    int number = 0;
    while (!text.empty()) {
        // Without a further line feed, find gives npos and min turns it into the length, so a last
        // line without a line end is still read. The min below keeps remove_prefix from passing
        // the end, which would be undefined.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::size_t indent = line.find_first_not_of(" \t");
        if (indent == std::string_view::npos)
            continue;  // blank
        line.remove_prefix(indent);
        // Only the first "=" splits: "Note=a=b" has the key Note and the value a=b.
        const std::size_t equals = line.find('=');
        TLine l{number, indent, Trim(line), {}, false};
        if (equals != std::string_view::npos) {
            l.Key = Trim(line.substr(0, equals));
            l.Value = Trim(line.substr(equals + 1));
            l.HasValue = true;
        }
        lines.push_back(l);
    }
    return lines;
}

// The keys of the two blocks read, with their lines.
struct TBlockKeys {
    std::map<std::string_view, const TLine*, std::less<>> Module, Commercial;
};

// Walks the lines once with a stack of open blocks. An "End of" line pops the stack; another line
// is stored in the innermost open block if it has a value, and opens a block if the next line is
// deeper. Keys are returned for two blocks only, but the nesting of the others is checked as well.
// The result points into lines, which must outlive it unchanged.
TBlockKeys ReadBlocks(const std::vector<TLine>& lines, const std::string& origin)
{
    struct TOpen {
        const TLine* Opener;
        std::map<std::string_view, const TLine*, std::less<>> Keys;
    };
    std::vector<TOpen> open;
    TBlockKeys result;
    auto where = [&](const TLine& l) { return origin + " line " + std::to_string(l.Number); };
    auto blockName = [](const TLine& l) { return EscapeControls(TextStart(l.Key.empty() ? l.Value : l.Key)); };
    // "End of PVObject pvCommercial", "End of Remarks", "End of List
    // OperPoints", "End of TCubicProfile": the name after "End of" (and
    // after "PVObject " or "List ") is the opener's value or its key's
    // first word.
    auto closes = [](const TLine& end, const TLine& opener) {
        // The key is trimmed, so at least one character follows the 7 of "End of ". "End of List
        // OperPoints" leaves OperPoints, which matches an opener "OperPoints, list of=3" by its
        // first word.
        std::string_view name = Trim(end.Key.substr(7));
        for (std::string_view kind : {"PVObject ", "List "})
            if (name.substr(0, kind.size()) == kind)
                name.remove_prefix(kind.size());
        const std::string_view firstWord = opener.Key.substr(0, opener.Key.find_first_of(", "));
        return name == opener.Value || name == firstWord || name == opener.Key;
    };
    // Needs a non-empty stack, which the loop checks before calling.
    auto close = [&](const TLine& end) {
        if (!closes(end, *open.back().Opener))
            Fail(where(end), "\"" + EscapeControls(TextStart(end.Key)) + "\" does not close the block \"" +
                                 blockName(*open.back().Opener) + "\" opened at line " +
                                 std::to_string(open.back().Opener->Number));
        TOpen& block = open.back();
        // The stack's depth tells which block is closing, so this must precede pop_back. Keys of
        // other blocks are discarded with the pop and cannot mix with the module's.
        if (open.size() == 1)
            result.Module = std::move(block.Keys);
        else if (open.size() == 2 && block.Opener->Key == "PVObject_Commercial")
            result.Commercial = std::move(block.Keys);
        open.pop_back();
    };
    bool closedModule = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TLine& line = lines[i];
        if (closedModule)
            break;  // what follows the module's block is not the module's
        // "End of Remarks=." closes as the plain form does.
        if (line.Key.substr(0, 7) == "End of ") {
            // Closing lines are handled before the indent test below, since one standing at its
            // opener's own indent would otherwise be reported as leaving the block unclosed.
            if (open.empty())
                Fail(where(line), "\"" + EscapeControls(TextStart(line.Key)) + "\" closes no open block");
            close(line);
            closedModule = open.empty();
            continue;
        }
        // A line at or left of an open block's opener, that does not close
        // it, leaves that block unclosed.
        if (!open.empty() && line.Indent <= open.back().Opener->Indent)
            Fail(where(*open.back().Opener), "the block \"" + blockName(*open.back().Opener) +
                                                 "\" is never closed (no \"End of\" line before line " +
                                                 std::to_string(line.Number) + ")");
        if (!open.empty() && line.HasValue) {
            // When the key is already there, emplace changes nothing and returns the earlier
            // entry, whose line the message names. Each block has its own map, so the same key may
            // stand in both the module's block and a nested one.
            auto [it, added] = open.back().Keys.emplace(line.Key, &line);
            if (!added)
                Fail(where(line), "the key \"" + EscapeControls(TextStart(line.Key)) + "\" is given twice (also at line " +
                                      std::to_string(it->second->Number) + ")");
        }
        // Indentation alone opens a block, whatever the line says, and the last line can open
        // none.
        const bool opens = i + 1 < lines.size() && lines[i + 1].Indent > line.Indent;
        if (opens)
            open.push_back({&line, {}});
        else if (open.empty())
            Fail(where(line), "a .PAN file's lines lie inside its module's block");
    }
    if (!open.empty())
        Fail(where(*open.back().Opener),
             "the block \"" + blockName(*open.back().Opener) + "\" is never closed (the file ends first)");
    return result;
}

// Holds references, so the blocks and the origin string must outlive it.
class TKeys {
public:
    TKeys(const TBlockKeys& blocks, const std::string& origin) : Blocks(blocks), Origin(origin) {}

    const TLine* Find(std::string_view key, bool commercial = false) const
    {
        const auto& block = commercial ? Blocks.Commercial : Blocks.Module;
        const auto it = block.find(key);
        return it == block.end() ? nullptr : it->second;
    }

    // A missing key gives nothing, so the caller can choose a default; a key that is present with
    // a bad or empty value throws instead of falling back.
    std::optional<double> Optional(std::string_view key, bool commercial = false) const
    {
        const TLine* line = Find(key, commercial);
        if (!line)
            return std::nullopt;
        try {
            return ParseNumber(line->Value, '.');
        } catch (const Exception&) {
            Fail(Origin + " line " + std::to_string(line->Number),
                 std::string(key) + " must be a number, not \"" + ShortenedField(line->Value) + "\"");
        }
    }

    double Required(std::string_view key, std::string_view what) const
    {
        if (std::optional<double> value = Optional(key))
            return *value;
        Fail(Origin, "the .PAN file lacks " + std::string(key) + " (" + std::string(what) + ")");
    }

    // Passing nullopt as fallback makes the key required. The fallback itself is not checked
    // against lowest.
    int Count(std::string_view key, std::optional<int> fallback, int lowest) const
    {
        const std::optional<double> value = Optional(key);
        if (!value) {
            if (fallback)
                return *fallback;
            Fail(Origin, "the .PAN file lacks " + std::string(key));
        }
        // The range is tested before the cast, because converting a double that int cannot hold is
        // undefined. With lowest 1, "72" and "7.2E1" pass, while "0", "72.5" and "2E6" are
        // refused.
        if (!(*value >= lowest && *value <= 1e6 && *value == std::floor(*value)))
            Fail(Origin + " line " + std::to_string(Find(key)->Number),
                 std::string(key) + " must be a whole number from " + std::to_string(lowest) + ", not \"" +
                     ShortenedField(Find(key)->Value) + "\"");
        return static_cast<int>(*value);
    }

    std::string Text(std::string_view key, bool commercial) const
    {
        const auto& block = commercial ? Blocks.Commercial : Blocks.Module;
        const auto it = block.find(key);
        return it == block.end() ? std::string() : EscapeControls(it->second->Value);
    }

private:
    const TBlockKeys& Blocks;
    const std::string& Origin;
};

// The bandgap PVsyst's technologies stand for, eV.
double BandgapOf(std::string_view technology)
{
    if (technology == "mtCdTe")
        return 1.5;
    if (technology == "mtCIS")
        return 1.03;
    if (technology == "mtAsiH" || technology == "mtAsiMicro" || technology == "mtTripleJ")
        return 1.7;
    // Also reached with the empty text that Text gives for a missing Technol.
    return 1.121;
}

}  // namespace

bool LooksLikePan(std::string_view bytes)
{
    const std::string_view text = WithoutByteOrderMark(bytes);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && text.substr(first, 9) == "PVObject_")
        return true;
    // Scans at most 4096 bytes, which bounds the cost on a large input; ReadPan scans them all.
    return HasBinaryBytes(bytes.substr(0, 4096));
}

TPanModule ReadPan(std::string_view bytes, const std::string& origin)
{
    // Tested first, so that the scans and the line vector below stay bounded.
    if (bytes.size() > PanSizeLimit)
        Fail(origin, std::to_string(bytes.size()) + " bytes: far more than a .PAN file holds (a few kilobytes); not read");
    if (HasBinaryBytes(bytes))
        Fail(origin, "a binary file, not the text form of a .PAN file: an old binary .PAN (PVsyst before 6.8) cannot "
                     "be read; open it in PVsyst 6.8 or later and export it again");
    const std::string_view text = WithoutByteOrderMark(bytes);
    const std::vector<TLine> lines = SplitLines(text);
    if (lines.empty() || !lines.front().HasValue || lines.front().Key != "PVObject_")
        Fail(origin, "not a .PAN file: it does not begin with \"PVObject_=pvModule\"");
    if (lines.front().Value != "pvModule")
        Fail(origin, "a PVsyst \"" + EscapeControls(TextStart(lines.front().Value)) +
                         "\" file, not a module's .PAN (PVObject_=pvModule)");
    const TBlockKeys blocks = ReadBlocks(lines, origin);
    const TKeys keys(blocks, origin);

    TPanModule pan;
    TModuleParameters& m = pan.Description.Parameters;
    m.Model = TModuleModel::Pvsyst;
    m.Ns = keys.Count("NCelS", std::nullopt, 1);
    pan.CellsInParallel = keys.Count("NCelP", 1, 1);
    pan.BypassDiodes = keys.Count("NDiode", 0, 0);
    pan.Technology = keys.Text("Technol", false);
    pan.Maker = keys.Text("Manufacturer", true);
    pan.Description.Name = keys.Text("Model", true);
    // The module's outline, m: its area where the file gives both sides.
    const std::optional<double> width = keys.Optional("Width", true), height = keys.Optional("Height", true);
    // One side alone is not range-checked and leaves Area unset here.
    if (width && height) {
        for (const char* side : {"Width", "Height"}) {
            // Both sides are present here, so the dereference holds. The upper bound refuses a
            // side written in millimetres: 1134 fails, 1.134 passes.
            const double value = *keys.Optional(side, true);
            if (!(value > 0 && value <= 100))
                Fail(origin + " line " + std::to_string(keys.Find(side, true)->Number),
                     std::string(side) + " must be a module's side in metres (above 0, at most 100), not \"" +
                         ShortenedField(keys.Find(side, true)->Value) + "\"");
        }
        m.Area = *width * *height;
    }
    pan.Isc = keys.Required("Isc", "short-circuit current, A");
    pan.Voc = keys.Required("Voc", "open-circuit voltage, V");
    pan.Imp = keys.Required("Imp", "current at maximum power, A");
    pan.Vmp = keys.Required("Vmp", "voltage at maximum power, V");
    // Milliamperes become amperes: 5 in the file gives 0.005 A/K.
    m.AlphaIsc = keys.Required("muISC", "temperature coefficient of Isc, mA/K") / 1000;
    m.Rs = keys.Required("RSerie", "series resistance, Ω");
    m.Rsh_ref = keys.Required("RShunt", "shunt resistance, Ω");
    m.EgRef = BandgapOf(pan.Technology);
    TPvsystParameters& p = m.Pvsyst;
    p.GammaRef = keys.Required("Gamma", "diode ideality factor");
    // Needs Rsh_ref set above: RShunt 300 without Rp_0 gives 1200.
    p.RshZero = keys.Optional("Rp_0").value_or(4 * m.Rsh_ref);
    p.RshExp = keys.Optional("Rp_Exp").value_or(5.5);
    p.D2MuTau = keys.Optional("D2MuTau").value_or(0);
    p.Vbi = keys.Optional("VBi").value_or(DefaultBuiltInVoltage);
    keys.Optional("muVocSpec");  // read for its number only: the model does not use it
    const std::optional<double> muPmp = keys.Optional("muPmpReq");
    const std::optional<double> muGamma = keys.Optional("muGamma");
    p.MuGamma = muGamma.value_or(0);
    // Scales with the cells in series: at the same Gamma, 144 cells give twice the value of 72.
    m.a_ref = p.GammaRef * m.Ns * BoltzmannEV * ReferenceKelvin;
    // The reference currents need only the reference parameters.
    m.IL_ref = 1;
    m.I0_ref = 1;
    // Both currents hold 1 until solved, so this call checks the other parameters before the
    // solver uses them; the second call covers the solved currents.
    CheckModuleDomain(m);
    const TReferenceCurrents r = PvsystReferenceCurrents(m, pan.Isc, pan.Voc);
    m.IL_ref = r.IL_ref;
    m.I0_ref = r.I0_ref;
    CheckModuleDomain(m);
    // Comes after the currents are set, as the fit receives them in m. A muGamma in the file wins
    // over muPmpReq; with neither, MuGamma stays 0.
    if (!muGamma && muPmp) {
        p.MuGamma = PvsystMuGammaFor(m, *muPmp);
        pan.MuGammaFitted = true;
    }
    return pan;
}

std::string PanMaximumPowerNote(const TPanModule& pan)
{
    const TDiodeFigures f = ModuleFigures(pan.Description.Parameters, {ReferenceIrradiance, ReferenceCellTemperature}).Diode;
    const double filePower = pan.Imp * pan.Vmp;
    char text[256];
    // snprintf stops at the buffer's size and ends the text with a NUL, so very large figures
    // shorten the line instead of overrunning it. The percentage is relative to the file's power:
    // 396 W against its 400 W prints -1.00 %.
    std::snprintf(text, sizeof text,
                  "At 1000 W/m² and 25 °C the model's maximum power is %.2f W at %.2f V, %.3f A; the file gives "
                  "%.2f W at %.2f V, %.3f A (%+.2f %%).",
                  f.Pmax, f.Vmp, f.Imp, filePower, pan.Vmp, pan.Imp, (f.Pmax / filePower - 1) * 100);
    return text;
}

// Testing for fewer than one diode first avoids a remainder by zero. 72 cells with 3 diodes give
// 24, 24, 24; 70 cells with 3 give an empty vector.
std::vector<int> PanSubstrings(const TPanModule& pan)
{
    const int cells = pan.Description.Parameters.Ns;
    if (pan.BypassDiodes < 1 || cells % pan.BypassDiodes != 0)
        return {};
    return std::vector<int>(static_cast<std::size_t>(pan.BypassDiodes), cells / pan.BypassDiodes);
}
