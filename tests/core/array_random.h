// Random ordinary arrays, as a careless user or a day of clouds makes them,
// and an independent double-precision evaluation of an array's curve to
// hold the solver's figures against: every substring solved on its own by
// bracketed false position, nothing reused between voltages.
#pragma once

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/array.h"
#include "core/module.h"

namespace randomarray {

// One cell of a 60-cell crystalline-silicon module (per cell: Rs, Rsh and
// a_ref of the module divided by 60).
inline TModuleParameters SiliconCell()
{
    TModuleParameters cell{};
    cell.IL_ref = 9.0;
    cell.I0_ref = 5e-11;
    cell.Rs = 0.004;
    cell.Rsh_ref = 6.0;
    cell.a_ref = 0.0275;
    cell.AlphaIsc = 0.0045;
    return cell;
}

struct TRandomArray {
    TArrayDescription Description;
    std::string Summary;  // what was drawn, for the failure message
};

// A few substrings of up to 24 cells, up to 3 × 3 modules, every cell at the
// array's sun and temperature but a few shaded, dark or hot ones (now and
// then a whole module shaded, now and then one lit up to the largest
// irradiance accepted), a clamp or a diode across each substring,
// breakdown on or off.
inline TRandomArray Draw(std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    auto whole = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::ostringstream summary;
    summary << "seed " << seed << ":";

    TArrayDescription d;
    d.Layout.Substrings.clear();
    const int substrings = whole(1, 4);
    int perModule = 0;
    for (int k = 0; k < substrings; ++k) {
        d.Layout.Substrings.push_back(whole(1, 24));
        perModule += d.Layout.Substrings.back();
    }
    d.Layout.ModulesPerString = whole(1, 3);
    d.Layout.Strings = whole(1, 3);
    summary << " substrings";
    for (int n : d.Layout.Substrings)
        summary << ' ' << n;
    summary << ", " << d.Layout.ModulesPerString << " modules × " << d.Layout.Strings << " strings";

    if (whole(0, 1) == 0) {
        d.Breakdown.a = 0;
        summary << ", no breakdown";
    } else {
        d.Breakdown.Vbr = uniform(-25, -3);
        summary << ", Vbr " << d.Breakdown.Vbr;
    }
    if (whole(0, 1) == 0) {
        d.Bypass.ForwardVoltage = uniform(-0.9, -0.2);
        summary << ", clamp " << d.Bypass.ForwardVoltage;
    } else {
        const double n = uniform(1.0, 1.6), Tc = uniform(10, 90);
        d.Bypass = {TBypassKind::Diode, 0, std::pow(10.0, uniform(-10, -5)), n * BoltzmannEV * (Tc + ZeroCelsius)};
        summary << ", diode I0 " << d.Bypass.I0 << " a " << d.Bypass.a;
    }

    const TModuleParameters cell = SiliconCell();
    const TOperatingCondition sun{uniform(100, 1200), uniform(-10, 75)};
    summary << ", G " << sun.G << " Tc " << sun.Tc;
    const std::size_t cells = static_cast<std::size_t>(perModule * d.Layout.ModulesPerString * d.Layout.Strings);
    std::vector<TOperatingCondition> conditions(cells, sun);
    if (whole(0, 4) == 0) {
        const std::size_t module = static_cast<std::size_t>(whole(0, d.Layout.ModulesPerString * d.Layout.Strings - 1));
        const double G = sun.G * uniform(0.1, 0.9);
        for (std::size_t j = 0; j < static_cast<std::size_t>(perModule); ++j)
            conditions[module * static_cast<std::size_t>(perModule) + j].G = G;
        summary << ", module " << module << " at G " << G;
    }
    const int special = whole(0, 4);
    for (int k = 0; k < special; ++k) {
        const std::size_t at = static_cast<std::size_t>(whole(0, static_cast<int>(cells) - 1));
        TOperatingCondition& c = conditions[at];
        switch (whole(0, 4)) {
        case 0: c.G = 0; break;                             // dark
        case 1: c.G = sun.G * uniform(0.01, 0.8); break;    // shaded
        case 2: c.Tc = sun.Tc + uniform(5, 50); break;      // hot
        case 3: c.G = uniform(sun.G, MaximumIrradiance); break;  // lit by a mirror, up to the limit
        default:
            c.G = sun.G * uniform(0, 0.5);
            c.Tc = sun.Tc + uniform(-20, 40);
        }
        summary << ", cell " << at << " at G " << c.G << " Tc " << c.Tc;
    }
    for (const TOperatingCondition& c : conditions)
        d.Cells.push_back(TranslateToCondition(cell, c));
    return {std::move(d), summary.str()};
}

// Solves the array on a thread of its own; nullopt when it takes longer than
// the deadline (the thread is then left to finish on its own, so that a hang
// fails the test instead of stalling the suite). An exception the solver
// throws is thrown here.
inline std::optional<TArrayResult> SolveWithin(const TArrayDescription& description, std::chrono::seconds deadline)
{
    auto task = std::make_shared<std::packaged_task<TArrayResult()>>([description] {
        TArraySolver solver(description);
        solver.SetThreads(1);
        return solver.Solve();
    });
    std::future<TArrayResult> result = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (result.wait_for(deadline) != std::future_status::ready)
        return std::nullopt;
    return result.get();
}

// Root of fn rising through 0 on [lo, hi] (fn(lo) ≤ 0 ≤ fn(hi)): false
// position with the Illinois halving, bisecting whenever it crawls; to the
// last bits of the bracket.
template <class Fn>
double RisingRoot(Fn&& fn, double lo, double hi)
{
    double flo = fn(lo), fhi = fn(hi);
    if (!(flo < 0))
        return lo;
    if (!(fhi > 0))
        return hi;
    int side = 0;
    for (int k = 0; k < 400; ++k) {
        double x = (std::isfinite(flo) && std::isfinite(fhi)) ? lo + (hi - lo) * (flo / (flo - fhi)) : NAN;
        const double width = hi - lo;
        if (!(x > lo && x < hi) || k % 4 == 3)
            x = lo + width / 2;
        if (!(x > lo && x < hi))
            break;
        const double f = fn(x);
        if (f == 0)
            return x;
        if (f < 0) {
            lo = x;
            flo = f;
            if (side == -1)
                fhi /= 2;
            side = -1;
        } else {
            hi = x;
            fhi = f;
            if (side == 1)
                flo /= 2;
            side = 1;
        }
    }
    return lo + (hi - lo) / 2;
}

// The array as substrings of distinct cells, solved on their own.
class TReference {
public:
    explicit TReference(const TArrayDescription& d) : D(d)
    {
        std::size_t perModule = 0;
        for (int n : d.Layout.Substrings)
            perModule += static_cast<std::size_t>(n);
        std::size_t cell = 0;
        for (int s = 0; s < d.Layout.Strings; ++s) {
            TString& string = Strings.emplace_back();
            for (int m = 0; m < d.Layout.ModulesPerString; ++m)
                for (int n : d.Layout.Substrings) {
                    TSub sub;
                    for (int j = 0; j < n; ++j, ++cell) {
                        const TDiodeParameters& p = d.Cells[cell];
                        auto same = std::find_if(sub.Cells.begin(), sub.Cells.end(), [&](const auto& e) {
                            return e.first.IL == p.IL && e.first.I0 == p.I0 && e.first.Rs == p.Rs &&
                                   e.first.Rsh == p.Rsh && e.first.a == p.a;
                        });
                        if (same == sub.Cells.end())
                            sub.Cells.emplace_back(p, 1);
                        else
                            ++same->second;
                        string.MostLight = std::max(string.MostLight, p.IL);
                    }
                    string.Subs.push_back(std::move(sub));
                }
            for (TSub& sub : string.Subs)
                sub.Knee = Knee(sub);
        }
        (void)perModule;
    }

    // The string's voltage at current I.
    double StringVoltage(std::size_t s, double I) const
    {
        double V = 0;
        for (const TSub& sub : Strings[s].Subs)
            V += SubVoltage(sub, I);
        return V;
    }

    // The string's current at voltage V.
    double StringCurrent(std::size_t s, double V) const
    {
        double hi = Strings[s].MostLight + 1;
        double lo = -1;
        while (StringVoltage(s, lo) < V && lo > -1e12)
            lo *= 4;
        // The voltage falls with the current: −(V(I) − V) rises.
        return RisingRoot([&](double I) { return V - StringVoltage(s, I); }, lo, hi);
    }

    double ArrayCurrent(double V) const
    {
        double I = 0;
        for (std::size_t s = 0; s < Strings.size(); ++s)
            I += StringCurrent(s, V);
        return I;
    }

    // Every string's open-circuit voltage.
    std::vector<double> StringVocs() const
    {
        std::vector<double> v;
        for (std::size_t s = 0; s < Strings.size(); ++s)
            v.push_back(StringVoltage(s, 0));
        return v;
    }

    // The largest photocurrent of each string's cells.
    std::vector<double> StringLight() const
    {
        std::vector<double> v;
        for (const TString& s : Strings)
            v.push_back(s.MostLight);
        return v;
    }

private:
    struct TSub {
        std::vector<std::pair<TDiodeParameters, int>> Cells;
        double Knee = 0;  // diode: the cells' current at 0 V
    };
    struct TString {
        std::vector<TSub> Subs;
        double MostLight = 0;
    };

    double CellsVoltage(const TSub& sub, double I) const
    {
        double V = 0;
        for (const auto& [cell, count] : sub.Cells)
            V += count * CellVoltage(cell, D.Breakdown, I).V;
        return V;
    }

    double Knee(const TSub& sub) const
    {
        if (D.Bypass.Kind == TBypassKind::Clamp)
            return 0;
        double hi = 1;
        while (CellsVoltage(sub, hi) > 0)
            hi *= 2;
        return RisingRoot([&](double I) { return -CellsVoltage(sub, I); }, -1, hi);
    }

    // The cells' voltage and its slope dV/dI.
    std::pair<double, double> CellsVoltageSlope(const TSub& sub, double I) const
    {
        double V = 0, slope = 0;
        for (const auto& [cell, count] : sub.Cells) {
            const TCellVoltage v = CellVoltage(cell, D.Breakdown, I);
            V += count * v.V;
            slope += count * v.dVdI;
        }
        return {V, slope};
    }

    // The substring's voltage at current I. Cells and diode share it; it is
    // read from whichever is less steep where they meet, since next to a
    // blocking cell the cells' voltage turns the last bit of their current
    // into volts, and next to a diode that carries nothing the diode's does.
    double SubVoltage(const TSub& sub, double I) const
    {
        if (D.Bypass.Kind == TBypassKind::Clamp)
            return std::max(D.Bypass.ForwardVoltage, CellsVoltage(sub, I));
        const double I0 = D.Bypass.I0, a = D.Bypass.a;
        double Ic;
        if (I <= sub.Knee) {
            // The diode in reverse: the cells carry Ic in [I, knee] with
            // Ic + I0·(exp(−V(Ic)/a) − 1) = I.
            Ic = RisingRoot([&](double x) { return x + I0 * std::expm1(-CellsVoltage(sub, x) / a) - I; }, I,
                            std::min(I + I0, sub.Knee));
        } else {
            // The diode forward: it carries Ib in [0, I − knee] at the cells'
            // voltage, −a·ln(1 + Ib/I0).
            Ic = I - RisingRoot([&](double x) { return CellsVoltage(sub, I - x) + a * std::log1p(x / I0); }, 0,
                                I - sub.Knee);
        }
        const auto [cells, cellsSlope] = CellsVoltageSlope(sub, Ic);
        const double Ib = I - Ic;
        // In reverse Ib + I0 is known only to the rounding of I and Ic.
        if (I <= sub.Knee && !(Ib + I0 > 8 * DBL_EPSILON * std::max(std::abs(I), std::abs(Ic))))
            return cells;
        const double diodeSlope = -a / (Ib + I0);
        if (std::isfinite(cells) && std::abs(cellsSlope) <= std::abs(diodeSlope))
            return cells;
        return -a * std::log1p(Ib / I0);
    }

    TArrayDescription D;
    std::vector<TString> Strings;
};

}  // namespace randomarray
