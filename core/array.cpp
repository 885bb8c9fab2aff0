#include "core/array.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>

#include "core/array_string.h"
#include "core/domain_checks.h"
#include "core/substring.h"
#include "core/task_pool.h"

namespace {

constexpr double Epsilon = DBL_EPSILON;
constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// --- Cells by their parameters ---------------------------------------------

struct TCellKey {
    std::uint64_t Bits[7];
    bool operator==(const TCellKey&) const = default;
};

struct TCellKeyHash {
    std::size_t operator()(const TCellKey& k) const
    {
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint64_t b : k.Bits)
            h = (h ^ b) * 1099511628211ull + (h >> 29);
        return static_cast<std::size_t>(h);
    }
};

TCellKey CellKey(const TDiodeParameters& p)
{
    TCellKey k;
    // Without the recombination loss its two values are one cell's whatever
    // they say.
    const bool loss = p.D2MuTau > 0;
    const double values[7] = {p.IL, p.I0, p.Rs, p.Rsh, p.a, loss ? p.D2MuTau : 0.0, loss ? p.NsVbi : 0.0};
    for (int i = 0; i < 7; ++i) {
        // +0 and −0 are the same cell.
        const double v = values[i] == 0 ? 0.0 : values[i];
        std::memcpy(&k.Bits[i], &v, sizeof v);
    }
    return k;
}

void CheckFinite(const std::string& field, double value)
{
    if (!std::isfinite(value))
        throw EArrayError(field, "must be a finite number");
}

// A cell goes through the one check of the five parameters, named by its
// place in the description.
void CheckCell(const TDiodeParameters& p, std::size_t index)
{
    const std::string at = "cells[" + std::to_string(index) + "].";
    CheckDiodeDomain(p, {at + "IL", at + "I0", at + "Rs", at + "Rsh", at + "a"});
    // The recombination loss, IL·D2MuTau/(NsVbi − Vd): at short circuit it
    // must leave some of the photocurrent.
    if (RequireNonNegative(at + "D2MuTau", p.D2MuTau) == 0)
        return;
    RequirePositive(at + "NsVbi", p.NsVbi);
    if (!(p.D2MuTau < p.NsVbi))
        Outside(at + "D2MuTau", at + "D2MuTau must lie below NsVbi, the cell's built-in voltage, or the "
                                      "recombination takes the whole photocurrent at short circuit.");
    // The one-cell solve without a shunt is explicit in the diode alone.
    if (std::isinf(p.Rsh))
        Outside(at + "Rsh", at + "Rsh must be finite: a cell with the recombination loss needs a shunt.");
}

}  // namespace

void CheckArrayDescription(const TArrayDescription& d)
{
    const TArrayLayout& layout = d.Layout;
    if (layout.Substrings.empty())
        throw EArrayError("layout.substrings", "a module needs at least one substring");
    double cellsPerModule = 0;
    for (std::size_t i = 0; i < layout.Substrings.size(); ++i) {
        if (layout.Substrings[i] < 1)
            throw EArrayError("layout.substrings[" + std::to_string(i) + "]",
                              "a substring needs at least one cell, not " + std::to_string(layout.Substrings[i]));
        cellsPerModule += layout.Substrings[i];
    }
    if (layout.ModulesPerString < 1)
        throw EArrayError("layout.modules_per_string",
                          "a string needs at least one module, not " + std::to_string(layout.ModulesPerString));
    if (layout.Strings < 1)
        throw EArrayError("layout.strings", "an array needs at least one string, not " + std::to_string(layout.Strings));
    const double total = cellsPerModule * layout.ModulesPerString * layout.Strings;
    if (total > 1e7)
        throw EArrayError("layout", "more than ten million cells");
    if (static_cast<double>(d.Cells.size()) != total)
        throw EArrayError("cells", "the layout holds " + std::to_string(static_cast<long long>(total)) +
                                       " cells, the description gives " + std::to_string(d.Cells.size()));
    const TBreakdown& b = d.Breakdown;
    CheckFinite("breakdown.a", b.a);
    if (b.a < 0)
        throw EArrayError("breakdown.a", "must not be negative (0 switches breakdown off)");
    CheckFinite("breakdown.Vbr", b.Vbr);
    if (!(b.Vbr < 0))
        throw EArrayError("breakdown.Vbr", "the breakdown voltage must be negative");
    CheckFinite("breakdown.m", b.m);
    if (!(b.m > 0))
        throw EArrayError("breakdown.m", "the breakdown exponent must be positive");
    // The shunt conductance with breakdown, d(Vd·(1 + a·u^−m))/dVd, stays
    // positive for every forward Vd exactly when a·((m−1)/(m+1))^(m+1) < 1.
    if (b.m > 1 && !(b.a * std::pow((b.m - 1) / (b.m + 1), b.m + 1) < 1))
        throw EArrayError("breakdown.a", "so large a fraction makes the current rise with the voltage in forward bias");
    const TBypassDiode& bypass = d.Bypass;
    if (bypass.Kind == TBypassKind::Clamp) {
        CheckFinite("bypass.forward_voltage", bypass.ForwardVoltage);
        if (!(bypass.ForwardVoltage < 0))
            throw EArrayError("bypass.forward_voltage", "the clamp voltage must be negative");
    } else {
        CheckFinite("bypass.I0", bypass.I0);
        if (!(bypass.I0 > 0))
            throw EArrayError("bypass.I0", "the bypass diode's saturation current must be positive");
        CheckFinite("bypass.a", bypass.a);
        if (!(bypass.a > 0))
            throw EArrayError("bypass.a", "the bypass diode's n·k·T/q must be positive");
    }
    for (std::size_t i = 0; i < d.Cells.size(); ++i)
        CheckCell(d.Cells[i], i);
}

// --- The solver -------------------------------------------------------------

struct TArraySolver::TState {
    TArrayDescription D;
    std::size_t CellsPerModule = 0;
    std::size_t SubsPerModule = 0;
    std::vector<std::size_t> SubFirst;  // first cell of each substring within a module

    std::unordered_map<TCellKey, int, TCellKeyHash> CellIds;
    std::vector<TCellModel> Cells;
    std::map<TComposition, int> SubIds;
    std::vector<TSubstringModel> Subs;
    std::map<TComposition, int> StringIds;
    std::vector<std::unique_ptr<TString>> Strings;

    const TSubstringPhysics SubstringPhysics{Cells, D.Breakdown.a, D.Bypass};
    const TStringPhysics StringPhysics{SubstringPhysics, Subs, D.Bypass.Kind};

    std::vector<int> CellIdOf;    // per cell
    std::vector<int> SubIdOf;     // per substring of the array
    std::vector<int> StringIdOf;  // per string
    std::vector<char> Dirty;      // per string: its cells changed since it was interned

    explicit TState(TArrayDescription description) : D(std::move(description))
    {
        for (int n : D.Layout.Substrings) {
            SubFirst.push_back(CellsPerModule);
            CellsPerModule += static_cast<std::size_t>(n);
        }
        SubsPerModule = D.Layout.Substrings.size();
        const auto strings = static_cast<std::size_t>(D.Layout.Strings);
        const auto modules = static_cast<std::size_t>(D.Layout.ModulesPerString);
        CellIdOf.assign(D.Cells.size(), -1);
        SubIdOf.assign(strings * modules * SubsPerModule, -1);
        StringIdOf.assign(strings, -1);
        Dirty.assign(strings, 1);
        for (std::size_t i = 0; i < D.Cells.size(); ++i)
            CellIdOf[i] = InternCell(D.Cells[i]);
    }

    int InternCell(const TDiodeParameters& p)
    {
        const auto [it, added] = CellIds.try_emplace(CellKey(p), static_cast<int>(Cells.size()));
        if (added)
            Cells.push_back(CellModel(p, D.Breakdown));
        return it->second;
    }

    static TComposition Compose(std::vector<int>& ids)
    {
        std::sort(ids.begin(), ids.end());
        TComposition c;
        for (int id : ids) {
            if (!c.empty() && c.back().first == id)
                ++c.back().second;
            else
                c.emplace_back(id, 1);
        }
        return c;
    }

    std::size_t ModulesPerString() const { return static_cast<std::size_t>(D.Layout.ModulesPerString); }

    void InternString(std::size_t s)
    {
        std::vector<int> subIds;
        std::vector<int> cellIds;
        const std::size_t modules = ModulesPerString();
        for (std::size_t m = 0; m < modules; ++m) {
            const std::size_t moduleFirst = (s * modules + m) * CellsPerModule;
            for (std::size_t k = 0; k < SubsPerModule; ++k) {
                cellIds.clear();
                const std::size_t first = moduleFirst + SubFirst[k];
                for (int j = 0; j < D.Layout.Substrings[k]; ++j)
                    cellIds.push_back(CellIdOf[first + static_cast<std::size_t>(j)]);
                TComposition composition = Compose(cellIds);
                const auto [it, added] = SubIds.try_emplace(composition, static_cast<int>(Subs.size()));
                if (added) {
                    TSubstringModel model;
                    model.Cells = std::move(composition);
                    Subs.push_back(std::move(model));
                }
                SubIdOf[(s * modules + m) * SubsPerModule + k] = it->second;
                subIds.push_back(it->second);
            }
        }
        TComposition composition = Compose(subIds);
        // A string's model: its substrings' cells in order. The scale of
        // its currents is at most the weakest cell's photocurrent of its
        // brightest substring while its voltage is positive (beyond it
        // every substring is in reverse); not the brightest cell's: one cell
        // under a mirror among shaded ones would make its tolerances as much
        // too coarse.
        const auto makeModel = [&] {
            auto string = std::make_unique<TString>();
            TStringModel& model = string->Model;
            double scale = 0;
            for (const auto& [sub, count] : composition) {
                TStringSub entry{sub, count, model.Entries.size(), Subs[static_cast<std::size_t>(sub)].Cells.size()};
                double weakest = Infinity;
                for (const auto& [cell, cellCount] : Subs[static_cast<std::size_t>(sub)].Cells) {
                    model.Entries.push_back({cell, cellCount, {}});
                    weakest = std::min(weakest, Cells[static_cast<std::size_t>(cell)].IL);
                }
                scale = std::max(scale, weakest);
                model.Subs.push_back(entry);
            }
            model.Scale = scale > 0 ? scale : 1e-12;
            return string;
        };
        const auto [it, added] = StringIds.try_emplace(composition, static_cast<int>(Strings.size()));
        TString* made = nullptr;
        if (added) {
            Strings.push_back(makeModel());
            made = Strings.back().get();
        } else if (!Strings[static_cast<std::size_t>(it->second)]) {
            Strings[static_cast<std::size_t>(it->second)] = makeModel();  // dropped as unused earlier and wanted again
            made = Strings[static_cast<std::size_t>(it->second)].get();
        }
        const int before = StringIdOf[s];
        if (made && before >= 0 && Strings[static_cast<std::size_t>(before)])
            Seed(*made, *Strings[static_cast<std::size_t>(before)]);
        StringIdOf[s] = it->second;
        Dirty[s] = 0;
    }

    // A string made anew after a change of its cells starts from what the
    // string was before: its cells that stayed keep their warm starts, and
    // its solved points are where the new ones are looked for first.
    static void Seed(TString& made, const TString& before)
    {
        std::unordered_map<int, const TWarmCell*> warm;
        for (const TStringEntry& e : before.Model.Entries)
            if (std::isfinite(e.Warm.Vd))
                warm.try_emplace(e.Cell, &e.Warm);
        std::size_t kept = 0;
        for (TStringEntry& e : made.Model.Entries)
            if (const auto found = warm.find(e.Cell); found != warm.end()) {
                e.Warm = *found->second;
                ++kept;
            }
        // Only a string that kept most of its cells has nearly the same
        // curve; another's points guess worse than the neighbours solved.
        if (10 * kept >= 9 * made.Model.Entries.size())
            made.Solved.Seed = before.Solved.Points;
    }

    // Prepares every active string, strings side by side: first each
    // substring's knee not yet known, on the cells of the first string that
    // has it (each task writes its own substring and its own cells), then
    // each string's open circuit and knees on its own model.
    void PrepareStrings()
    {
        std::vector<std::pair<TStringModel*, const TStringSub*>> knees;
        std::vector<char> claimed(Subs.size(), 0);
        std::vector<TString*> unready;
        for (auto& [string, count] : Active) {
            if (string->Model.Ready)
                continue;
            unready.push_back(string);
            for (const TStringSub& entry : string->Model.Subs) {
                const auto sub = static_cast<std::size_t>(entry.Sub);
                if (!Subs[sub].KneeReady && !claimed[sub]) {
                    claimed[sub] = 1;
                    knees.emplace_back(&string->Model, &entry);
                }
            }
        }
        RunTasks(knees.size(), [&](std::size_t k) {
            auto [string, entry] = knees[k];
            SubstringPhysics.PrepareKnee(Subs[static_cast<std::size_t>(entry->Sub)], EntriesOf(*string, *entry), string->Scale);
        });
        RunTasks(unready.size(), [&](std::size_t k) { StringPhysics.PrepareString(*unready[k]); });
    }

    // --- The array ---

    std::vector<std::pair<TString*, int>> Active;  // distinct strings and how many

    void Activate()
    {
        for (std::size_t s = 0; s < StringIdOf.size(); ++s)
            if (Dirty[s])
                InternString(s);
        std::map<int, int> counts;
        for (int id : StringIdOf)
            ++counts[id];
        Active.clear();
        std::vector<char> used(Strings.size(), 0);
        for (const auto& [id, count] : counts) {
            used[static_cast<std::size_t>(id)] = 1;
            Active.emplace_back(Strings[static_cast<std::size_t>(id)].get(), count);
        }
        // What no string uses any more is dropped with its solved points.
        for (std::size_t id = 0; id < Strings.size(); ++id)
            if (!used[id])
                Strings[id].reset();
    }

    unsigned Threads = DefaultThreadCount();
    double LastVoc = NaN;  // the last solve's open-circuit voltage, V

    std::unique_ptr<TTaskPool> Pool;  // Threads − 1 helpers, started at the first parallel step

    // Calls work(0) … work(count − 1), on up to Threads threads; the first
    // exception is thrown here once every call has returned.
    template <class Work>
    void RunTasks(std::size_t count, Work&& work)
    {
        if (Threads <= 1 || count <= 1) {
            for (std::size_t k = 0; k < count; ++k)
                work(k);
            return;
        }
        if (!Pool)
            Pool = std::make_unique<TTaskPool>(Threads - 1);
        Pool->Run(count, std::function<void(std::size_t)>(work));
    }

    // Solves every active string at each of the voltages (ascending) it has
    // no point for yet. A string's voltages go in runs of a fixed length,
    // each run solved on a worker copy of the string from where the string
    // stood, so the runs are independent of each other and of how many
    // threads take them: the same bits on one thread as on several.
    void SolveStrings(std::span<const double> voltages)
    {
        constexpr std::size_t Run = 48;
        struct TTask {
            TString* String;
            std::vector<double> V;
            bool Alone;  // the string's only run: solved on the string itself
            std::vector<TStringSolution> Solved;
            TStringModel Work;
        };
        std::vector<TTask> tasks;
        for (auto& [string, count] : Active) {
            std::vector<double> missing;
            for (double V : voltages)
                if (!string->Solved.Points.contains(V))
                    missing.push_back(V);
            for (std::size_t k = 0; k < missing.size(); k += Run)
                tasks.push_back({string,
                                 {missing.begin() + static_cast<std::ptrdiff_t>(k),
                                  missing.begin() + static_cast<std::ptrdiff_t>(std::min(k + Run, missing.size()))},
                                 missing.size() <= Run,
                                 {},
                                 {}});
        }
        RunTasks(tasks.size(), [&](std::size_t k) {
            TTask& task = tasks[k];
            // A string's points are kept only once every run has ended, so a
            // run reads the points that were there before any began.
            if (!task.Alone)
                task.Work = task.String->Model;
            TStringModel& work = task.Alone ? task.String->Model : task.Work;
            task.Solved.reserve(task.V.size());
            for (double V : task.V)
                task.Solved.push_back(StringPhysics.SolveString(work, task.String->Solved, V));
        });
        for (TTask& task : tasks)
            for (std::size_t j = 0; j < task.V.size(); ++j)
                TStringPhysics::Remember(*task.String, task.V[j], task.Solved[j]);
    }

    // The array's current (A) at voltage V and dI/dV (A/V).
    TValueSlope ArrayCurrent(double V)
    {
        SolveStrings(std::span<const double>(&V, 1));
        double I = 0, slope = 0, curvature = 0;
        for (auto& [string, count] : Active) {
            const TStringPoint p = StringPhysics.StringCurrent(*string, V);
            I += count * p.I;
            slope += count * p.dIdV;
            curvature += count * p.d2IdV2;
        }
        return {I, slope, curvature};
    }

    // The voltage between a and b where dP/dV = I + V·dI/dV falls through
    // 0 (positive at a, negative at b), to within tolerance: Newton's steps
    // with d²P/dV² = 2·dI/dV + V·d²I/dV², kept inside the bracket by
    // bisection; Brent's method where the bend is not known.
    double PowerPeak(double a, double b, double ga, double gb, double tolerance)
    {
        const auto powerSlope = [&](double V) {
            const TValueSlope c = ArrayCurrent(V);
            return c.Value + V * c.Slope;
        };
        double x = a + (b - a) * (ga / (ga - gb));  // the secant's start
        double dxOld = Infinity;
        for (int k = 0; k < 200; ++k) {
            const TValueSlope c = ArrayCurrent(x);
            const double g = c.Value + x * c.Slope, dg = 2 * c.Slope + x * c.Curvature;
            if (g == 0)
                return x;
            if (g > 0) {
                a = x;
                ga = g;
            } else {
                b = x;
                gb = g;
            }
            if (!std::isfinite(dg))
                return BrentRoot(powerSlope, a, b, ga, gb, tolerance);
            const double dx = -g / dg;
            // x itself, evaluated, is as close as the tolerance asks.
            if (std::abs(dx) <= tolerance)
                return x;
            if (b - a <= tolerance)
                return g > 0 ? b : a;
            double next = x + dx;
            if (!(next > a && next < b) || !(std::abs(dx) < 0.5 * dxOld)) {
                next = a + (b - a) / 2;
                dxOld = Infinity;
            } else {
                dxOld = std::abs(dx);
            }
            x = next;
        }
        return x;
    }

    // The largest power between a and b, where m inside delivers more than
    // both ends (current Im): a golden-section search on the power itself,
    // which needs no slope, to a millionth of the interval (the power, flat
    // at its top, then to about 1e-12 of itself).
    TPowerPoint PowerByValue(double a, double b, double m, double Im)
    {
        constexpr double Golden = 0.3819660112501051;  // (3 − √5)/2
        TPowerPoint best{m, Im, m * Im};
        const double width = 1e-6 * (b - a);
        for (int k = 0; k < 100 && b - a > width; ++k) {
            const double u = b - best.V > best.V - a ? best.V + Golden * (b - best.V) : best.V - Golden * (best.V - a);
            const double Iu = ArrayCurrent(u).Value;
            const TPowerPoint probe{u, Iu, u * Iu};
            if (probe.P > best.P) {
                (u > best.V ? a : b) = best.V;
                best = probe;
            } else {
                (u > best.V ? b : a) = u;
            }
        }
        return best;
    }

    TArrayResult Solve();
    std::vector<double> SubstringCells(std::span<const TStringEntry> entries, double Ic, double Vcells) const;
    void DescribeMaximum(TArrayResult& result);
};

TArrayResult TArraySolver::TState::Solve()
{
    Activate();
    TArrayResult result;
    double VocLow = Infinity, VocHigh = -Infinity;
    PrepareStrings();
    for (auto& [string, count] : Active) {
        VocLow = std::min(VocLow, string->Model.Voc);
        VocHigh = std::max(VocHigh, string->Model.Voc);
    }
    const TValueSlope shortCircuit = ArrayCurrent(0.0);
    result.Isc = shortCircuit.Value;
    if (!(result.Isc > 0)) {
        // A dark array delivers nothing: its curve is one point, which is
        // its one maximum.
        result.Voc = 0;
        result.V = {0.0};
        result.I = {result.Isc};
        result.Maximum = {0, result.Isc, 0};
        result.LocalMaxima = {result.Maximum};
        DescribeMaximum(result);
        return result;
    }
    // Between the lowest and the highest string's open-circuit voltage the
    // array's current changes sign. The search starts from the last solve's
    // open circuit where that lies between them: after a change of a few
    // cells, it has moved little.
    const double start = LastVoc > VocLow && LastVoc < VocHigh ? LastVoc : VocHigh;
    result.Voc = VocLow == VocHigh ? VocLow
                                   : SolveFalling([&](double V) { return ArrayCurrent(V); }, 0.0, VocLow, VocHigh,
                                                  start, VocHigh);
    const double Voc = result.Voc;
    LastVoc = Voc;

    // The voltages: a regular grid whose step is a power of two (so that
    // it stays put when the array changes a little and solved points can be
    // reused), every knee, both ends.
    const double step = std::ldexp(1.0, static_cast<int>(std::floor(std::log2(Voc / 64))));
    std::vector<double> voltages;
    for (double V = 0; V < Voc; V += step)
        voltages.push_back(V);
    voltages.push_back(Voc);
    for (auto& [string, count] : Active)
        for (const auto& [I, V] : string->Model.Knees)
            if (V > 0 && V < Voc) {
                voltages.push_back(V);
                result.Knees.push_back(V);
            }
    std::sort(voltages.begin(), voltages.end());
    voltages.erase(std::unique(voltages.begin(), voltages.end()), voltages.end());
    std::sort(result.Knees.begin(), result.Knees.end());
    result.Knees.erase(std::unique(result.Knees.begin(), result.Knees.end()), result.Knees.end());

    SolveStrings(voltages);
    for (auto& [string, count] : Active)
        string->Solved.Seed.clear();  // its points now stand in its place
    std::vector<double> currents(voltages.size()), powerSlopes(voltages.size());
    for (std::size_t k = 0; k < voltages.size(); ++k) {
        const TValueSlope a = ArrayCurrent(voltages[k]);
        currents[k] = a.Value;
        powerSlopes[k] = a.Value + voltages[k] * a.Slope;
    }

    // Every local maximum of P = V·I: where dP/dV turns from rising to
    // falling between neighbouring points, solved to the last bits.
    std::vector<std::pair<double, double>> extra;
    // The maximum between a and b, where dP/dV is ga > 0 at a and gb <= 0 at b.
    const auto peakBetween = [&](double a, double b, double ga, double gb) {
        const double Vmax = gb == 0 ? b : PowerPeak(a, b, ga, gb, 4 * Epsilon * Voc);
        const double Imax = ArrayCurrent(Vmax).Value;
        TPowerPoint peak{Vmax, Imax, Vmax * Imax};
        // Where a slope misled the search, a little to one side delivers
        // more: the power itself is then searched between the points.
        TPowerPoint best = peak;
        for (const double side : {-1e-6, 1e-6}) {
            const double V = std::clamp(Vmax + side * Voc, a, b);
            const double I = ArrayCurrent(V).Value;
            if (V * I > best.P + 1e-14 * peak.P)
                best = {V, I, V * I};
        }
        if (best.V != peak.V)
            peak = PowerByValue(a, b, best.V, best.I);
        return peak;
    };
    for (std::size_t k = 0; k + 1 < voltages.size(); ++k) {
        if (powerSlopes[k] > 0 && powerSlopes[k + 1] <= 0)
            result.LocalMaxima.push_back(peakBetween(voltages[k], voltages[k + 1], powerSlopes[k], powerSlopes[k + 1]));
    }
    // Lest a slope mislead (or a maximum and a minimum fall between two
    // points), every point that delivers more than its neighbours has a
    // maximum beside it at least as high: where none was found, the power
    // itself is searched for one between the neighbours.
    const std::size_t turned = result.LocalMaxima.size();
    for (std::size_t k = 1; k + 1 < voltages.size(); ++k) {
        const double P = voltages[k] * currents[k];
        if (!(P > voltages[k - 1] * currents[k - 1] && P >= voltages[k + 1] * currents[k + 1]))
            continue;
        bool found = false;
        for (std::size_t i = 0; i < turned; ++i) {
            const TPowerPoint& p = result.LocalMaxima[i];
            found = found || (p.V >= voltages[k - 1] && p.V <= voltages[k + 1] && p.P >= P);
        }
        if (!found)
            result.LocalMaxima.push_back(PowerByValue(voltages[k - 1], voltages[k + 1], voltages[k], currents[k]));
    }
    // Beside a knee the curve may bend within less than a step of the grid,
    // and a clamp's knee is a kink whose slope known is the one above it:
    // dP/dV may turn there, or turn and turn back, unseen by the points. The
    // current never rises with the voltage, so between two points no
    // voltage delivers more than the right one's voltage times the left
    // one's current. Where that bound lies above the best power found, next
    // to a knee and with no maximum found between the points, the interval
    // is halved until a turn shows or its bound falls to the best power
    // found.
    {
        double best = 0;
        for (std::size_t k = 0; k < voltages.size(); ++k)
            best = std::max(best, voltages[k] * currents[k]);
        for (const TPowerPoint& p : result.LocalMaxima)
            best = std::max(best, p.P);
        struct TSpan {
            double A, IA, GA, B, IB, GB;
            int Depth;
        };
        const auto holdsMaximum = [&](double a, double b) {
            return std::any_of(result.LocalMaxima.begin(), result.LocalMaxima.end(),
                               [&](const TPowerPoint& p) { return p.V >= a && p.V <= b; });
        };
        const auto mayHide = [&](const TSpan& s) { return s.B * s.IA > best * (1 + 1e-10) && !holdsMaximum(s.A, s.B); };
        const auto isKnee = [&](double V) { return std::binary_search(result.Knees.begin(), result.Knees.end(), V); };
        std::vector<TSpan> spans;
        for (std::size_t k = voltages.size() - 1; k-- > 0;) {
            const TSpan s{voltages[k], currents[k], powerSlopes[k], voltages[k + 1], currents[k + 1], powerSlopes[k + 1], 0};
            if ((isKnee(s.A) || isKnee(s.B)) && mayHide(s))
                spans.push_back(s);
        }
        while (!spans.empty()) {
            const TSpan s = spans.back();
            spans.pop_back();
            const double m = s.A + (s.B - s.A) / 2;
            if (s.Depth >= 20 || !mayHide(s) || !(m > s.A && m < s.B))
                continue;
            const TValueSlope c = ArrayCurrent(m);
            const double gm = c.Value + m * c.Slope;
            best = std::max(best, m * c.Value);
            const TSpan halves[2] = {{s.A, s.IA, s.GA, m, c.Value, gm, s.Depth + 1},
                                     {m, c.Value, gm, s.B, s.IB, s.GB, s.Depth + 1}};
            bool turnedHere = false;
            for (const TSpan& h : halves)
                if (h.GA > 0 && h.GB <= 0) {
                    const TPowerPoint peak = peakBetween(h.A, h.B, h.GA, h.GB);
                    result.LocalMaxima.push_back(peak);
                    best = std::max(best, peak.P);
                    turnedHere = true;
                }
            // As for the grid's points: a split point above both ends with
            // no turn beside it has the power itself searched around it.
            const double Pm = m * c.Value;
            if (!turnedHere && Pm > s.A * s.IA && Pm >= s.B * s.IB) {
                const TPowerPoint peak = PowerByValue(s.A, s.B, m, c.Value);
                result.LocalMaxima.push_back(peak);
                best = std::max(best, peak.P);
            }
            // The right half first, so the left one is split first.
            for (const TSpan& h : {halves[1], halves[0]})
                if (mayHide(h))
                    spans.push_back(h);
        }
    }
    std::sort(result.LocalMaxima.begin(), result.LocalMaxima.end(),
              [](const TPowerPoint& a, const TPowerPoint& b) { return a.V < b.V; });
    result.LocalMaxima.erase(std::unique(result.LocalMaxima.begin(), result.LocalMaxima.end(),
                                         [](const TPowerPoint& a, const TPowerPoint& b) { return a.V == b.V; }),
                             result.LocalMaxima.end());
    for (const TPowerPoint& p : result.LocalMaxima)
        extra.emplace_back(p.V, p.I);
    // A maximum counts where the curve rises to it and falls from it by
    // more than 1e-9 of the largest power on both sides: where a cell
    // blocks, the current is flat to the last bits, and the rounding of
    // such a plateau makes ripples that are no maxima.
    if (!result.LocalMaxima.empty()) {
        double largest = 0;
        for (const TPowerPoint& p : result.LocalMaxima)
            largest = std::max(largest, p.P);
        const double threshold = 1e-9 * largest;
        std::vector<TPowerPoint> kept;
        std::size_t k = 0;
        double leftLow = Infinity;
        for (std::size_t i = 0; i < result.LocalMaxima.size(); ++i) {
            const TPowerPoint& p = result.LocalMaxima[i];
            for (; k < voltages.size() && voltages[k] < p.V; ++k)
                leftLow = std::min(leftLow, voltages[k] * currents[k]);
            double rightLow = Infinity;
            std::size_t j = k;
            for (; j < voltages.size() && (i + 1 == result.LocalMaxima.size() || voltages[j] < result.LocalMaxima[i + 1].V); ++j)
                rightLow = std::min(rightLow, voltages[j] * currents[j]);
            if ((p.P - leftLow > threshold && p.P - rightLow > threshold) || p.P == largest) {
                kept.push_back(p);
                leftLow = Infinity;
            }
        }
        result.LocalMaxima = std::move(kept);
        extra.clear();
        for (const TPowerPoint& p : result.LocalMaxima)
            extra.emplace_back(p.V, p.I);
    }
    if (result.LocalMaxima.empty()) {
        // dP/dV never turned: the largest power is at a grid point.
        std::size_t best = 0;
        for (std::size_t k = 0; k < voltages.size(); ++k)
            if (voltages[k] * currents[k] > voltages[best] * currents[best])
                best = k;
        result.LocalMaxima.push_back({voltages[best], currents[best], voltages[best] * currents[best]});
    }
    result.Maximum = *std::max_element(result.LocalMaxima.begin(), result.LocalMaxima.end(),
                                       [](const TPowerPoint& a, const TPowerPoint& b) { return a.P < b.P; });

    // The curve: grid, knees and maxima merged by voltage.
    result.V.reserve(voltages.size() + extra.size());
    result.I.reserve(voltages.size() + extra.size());
    std::size_t e = 0;
    for (std::size_t k = 0; k < voltages.size(); ++k) {
        for (; e < extra.size() && extra[e].first <= voltages[k]; ++e)
            if (extra[e].first < voltages[k]) {
                result.V.push_back(extra[e].first);
                result.I.push_back(extra[e].second);
            }
        result.V.push_back(voltages[k]);
        result.I.push_back(currents[k]);
    }
    DescribeMaximum(result);
    return result;
}

// Each entry's cell voltage in a substring whose cells carry Ic at total
// voltage Vcells. Each cell is solved where its substring last solved it
// (at Ic itself where that was the last solve, else from that point). A cell
// that blocks (its voltage −infinity at Ic, or so steep there that the last
// bit of Ic is volts) cannot be solved at a current rounded to double: it
// takes what its neighbours leave of Vcells. Blocking cells without a shunt
// share it as their diode voltages do at one current, in proportion to
// their a; otherwise the difference goes to the cells by their slopes, the
// steepest taking nearly all.
std::vector<double> TArraySolver::TState::SubstringCells(std::span<const TStringEntry> entries, double Ic,
                                                         double Vcells) const
{
    std::vector<double> V(entries.size()), slope(entries.size());
    double sum = 0, slopes = 0, blockedA = 0, scale = std::abs(Vcells);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TStringEntry& e = entries[i];
        const TCellModel& c = Cells[static_cast<std::size_t>(e.Cell)];
        TCellSolution s;
        if (e.Warm.I == Ic && std::isfinite(e.Warm.Vd))
            s = {e.Warm.Vd, e.Warm.dVddI, NaN, NaN};
        else
            s = SolveCell(c, Ic, WarmGuess(e.Warm, Ic));
        V[i] = s.Vd - Ic * c.Rs;
        slope[i] = s.dVddI - c.Rs;
        if (std::isinf(V[i])) {
            blockedA += e.Count * c.a;
        } else {
            sum += e.Count * V[i];
            slopes += e.Count * slope[i];
            scale += e.Count * std::abs(V[i]);
        }
    }
    const double left = Vcells - sum;
    if (blockedA > 0) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (std::isinf(V[i]))
                V[i] = left * Cells[static_cast<std::size_t>(entries[i].Cell)].a / blockedA;
    } else if (std::abs(left) > 64 * Epsilon * scale && slopes < 0) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            V[i] += left * slope[i] / slopes;
    }
    return V;
}

// The bypass diodes and every cell at the global maximum.
void TArraySolver::TState::DescribeMaximum(TArrayResult& result)
{
    const double V = result.Maximum.V;
    const std::size_t strings = StringIdOf.size(), modules = ModulesPerString();
    result.Bypasses.clear();
    result.Cells.assign(D.Cells.size(), TCellState{});
    result.HotSpot = THotSpot{};

    // Per distinct string and substring: the cells' current, the bypass
    // current and whether it conducts.
    struct TSubState {
        double Ic, Ib, V;
        bool Conducting;
        std::span<const TStringEntry> Entries;  // its cells, with where they were last solved
        std::vector<double> CellV;  // each entry's cell voltage, V
    };
    std::map<std::pair<int, int>, TSubState> subStates;
    std::map<int, double> stringCurrents;
    for (std::size_t s = 0; s < strings; ++s) {
        const int stringId = StringIdOf[s];
        TString& string = *Strings[static_cast<std::size_t>(stringId)];
        const auto [found, added] = stringCurrents.try_emplace(stringId, 0.0);
        if (added)
            found->second = StringPhysics.StringCurrent(string, V).I;
        const double I = found->second;
        for (const TStringSub& entry : string.Model.Subs) {
            if (subStates.count({stringId, entry.Sub}))
                continue;
            const std::span<TStringEntry> entries = EntriesOf(string.Model, entry);
            TSubstringModel& sub = Subs[static_cast<std::size_t>(entry.Sub)];
            SubstringPhysics.PrepareKnee(sub, entries, string.Model.Scale);
            const TSubstringState at = SubstringPhysics.SubstringAt(sub, entries, I, true, string.Model.Scale);
            TSubState state{};
            state.Conducting = at.Conducting;
            state.Ic = at.CellsI;
            state.V = at.V.Value;
            state.Ib = I - state.Ic;
            state.Entries = entries;
            state.CellV = SubstringCells(entries, state.Ic, state.V);
            subStates.emplace(std::pair{stringId, entry.Sub}, state);
        }
    }
    for (std::size_t s = 0; s < strings; ++s) {
        const int stringId = StringIdOf[s];
        for (std::size_t m = 0; m < modules; ++m) {
            for (std::size_t k = 0; k < SubsPerModule; ++k) {
                const int subId = SubIdOf[(s * modules + m) * SubsPerModule + k];
                const TSubState& state = subStates.at({stringId, subId});
                result.Bypasses.push_back({static_cast<int>(s), static_cast<int>(m), static_cast<int>(k),
                                           state.Conducting, state.V, state.Ib});
                const std::size_t first = (s * modules + m) * CellsPerModule + SubFirst[k];
                for (std::size_t j = 0; j < static_cast<std::size_t>(D.Layout.Substrings[k]); ++j) {
                    const std::size_t index = first + j;
                    const int cellId = CellIdOf[index];
                    // The substring's entries are in ascending cell id.
                    const auto e = std::lower_bound(state.Entries.begin(), state.Entries.end(), cellId,
                                                    [](const TStringEntry& entry, int id) { return entry.Cell < id; });
                    const double Vc = state.CellV[static_cast<std::size_t>(e - state.Entries.begin())];
                    result.Cells[index] = {Vc, state.Ic, Vc * state.Ic};
                    const TCellState& cell = result.Cells[index];
                    if (cell.V < 0 && cell.P < 0 && (!result.HotSpot.Exists || -cell.P > result.HotSpot.Power)) {
                        result.HotSpot.Exists = true;
                        result.HotSpot.Cell = index;
                        result.HotSpot.String = static_cast<int>(s);
                        result.HotSpot.Module = static_cast<int>(m);
                        result.HotSpot.CellInModule = static_cast<int>(SubFirst[k] + j);
                        result.HotSpot.Power = -cell.P;
                    }
                }
            }
        }
    }
}

TArraySolver::TArraySolver(TArrayDescription description)
{
    CheckArrayDescription(description);
    State = std::make_unique<TState>(std::move(description));
}

TArraySolver::~TArraySolver() = default;
TArraySolver::TArraySolver(TArraySolver&&) noexcept = default;
TArraySolver& TArraySolver::operator=(TArraySolver&&) noexcept = default;

const TArrayDescription& TArraySolver::Description() const { return State->D; }

void TArraySolver::SetCell(std::size_t index, const TDiodeParameters& cell)
{
    if (index >= State->D.Cells.size())
        throw EArrayError("cells[" + std::to_string(index) + "]",
                          "there are only " + std::to_string(State->D.Cells.size()) + " cells");
    CheckCell(cell, index);
    State->D.Cells[index] = cell;
    State->CellIdOf[index] = State->InternCell(cell);
    State->Dirty[index / (State->CellsPerModule * State->ModulesPerString())] = 1;
}

void TArraySolver::SetCells(std::span<const TDiodeParameters> cells)
{
    if (cells.size() != State->D.Cells.size())
        throw EArrayError("cells", "the layout holds " + std::to_string(State->D.Cells.size()) +
                                       " cells, the description gives " + std::to_string(cells.size()));
    for (std::size_t i = 0; i < cells.size(); ++i)
        CheckCell(cells[i], i);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        State->D.Cells[i] = cells[i];
        State->CellIdOf[i] = State->InternCell(cells[i]);
    }
    std::fill(State->Dirty.begin(), State->Dirty.end(), 1);
}

TArrayResult TArraySolver::Solve() { return State->Solve(); }

void TArraySolver::SetThreads(unsigned count)
{
    State->Threads = count > 0 ? count : DefaultThreadCount();
    State->Pool.reset();
}

TArrayResult SolveArray(const TArrayDescription& description) { return TArraySolver(description).Solve(); }

TModuleParameters CellOfModule(const TModuleParameters& module)
{
    TModuleParameters cell = module;
    cell.a_ref = module.a_ref / module.Ns;
    cell.Rs = module.Rs / module.Ns;
    cell.Rsh_ref = module.Rsh_ref / module.Ns;
    cell.Ns = 1;
    cell.Area = module.Area / module.Ns;
    // A PVsyst module's ideality is per cell already; its dark shunt and
    // recombination share out as Rs does.
    cell.Pvsyst.RshZero = module.Pvsyst.RshZero / module.Ns;
    cell.Pvsyst.D2MuTau = module.Pvsyst.D2MuTau / module.Ns;
    return cell;
}
