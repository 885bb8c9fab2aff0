#include "core/substring.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// The cells of a substring in series at current I: their voltage sum and
// its slope; −infinity where a cell blocks. The cells go through
// SolveCellLanes LaneCount at a time. GCC builds it twice, for processors
// with AVX2, where four lanes fill one register, and for any other; both
// give the same bits, as every lane operation is the scalar one and nothing
// is contracted. (Clang, which builds the fuzz targets, refuses the clone's
// calls across the two ABIs and builds the second alone.)
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
TValueSlope
CellsVoltageOf(const std::vector<TCellModel>& models, double breakdownFraction, std::span<TStringEntry> entries,
               double I)
{
    double V = 0, slope = 0, curvature = 0, third = 0;
    const TCellModel& any = models[static_cast<std::size_t>(entries.front().Cell)];
    TCellLanes lanes{};
    lanes.b = breakdownFraction;
    lanes.m = any.m;
    lanes.InvVbr = any.InvVbr;
    lanes.Vbr = any.Vbr;
    const TCellModel* cells[LaneCount];
    double guesses[LaneCount];
    for (std::size_t first = 0; first < entries.size(); first += LaneCount) {
        const std::size_t count = std::min<std::size_t>(LaneCount, entries.size() - first);
        for (std::size_t j = 0; j < LaneCount; ++j) {
            // A block's spare lanes repeat its first cell and are not read.
            const TStringEntry& e = entries[first + (j < count ? j : 0)];
            cells[j] = &models[static_cast<std::size_t>(e.Cell)];
            const double guess = WarmGuess(e.Warm, I);
            guesses[j] = std::isnan(guess) ? ColdStart(*cells[j], I) : guess;
        }
        // Lanes built from registers: values stored one by one and read
        // back as a whole would stall on every block.
        lanes.IL = Gather(cells, &TCellModel::IL);
        lanes.I0 = Gather(cells, &TCellModel::I0);
        lanes.a = Gather(cells, &TCellModel::a);
        lanes.Gsh = Gather(cells, &TCellModel::Gsh);
        lanes.InvA = Gather(cells, &TCellModel::InvA);
        lanes.I0overA = Gather(cells, &TCellModel::I0overA);
        // The recombination loss's lanes only where a cell of the block has
        // it: a block without it computes nothing more.
        lanes.Recombines = false;
        for (const TCellModel* c : cells)
            lanes.Recombines = lanes.Recombines || c->ILd > 0;
        if (lanes.Recombines) {
            lanes.ILd = Gather(cells, &TCellModel::ILd);
            lanes.NsVbi = Gather(cells, &TCellModel::NsVbi);
            lanes.ILfloor = Gather(cells, &TCellModel::ILfloor);
        } else {
            lanes.NsVbi = Lanes(Infinity);
            lanes.ILd = Lanes(0.0);
            lanes.ILfloor = lanes.IL;
        }
        const TLaneMask spare = Lanes(static_cast<double>(count)) <= LaneIndices();
        const TCellLaneSolution solved = SolveCellLanes(lanes, Lanes(I), Gather(guesses), spare);
        for (std::size_t j = 0; j < count; ++j) {
            TStringEntry& e = entries[first + j];
            const TCellModel& c = *cells[j];
            const TCellSolution s = solved.Fallback[j]
                                        ? SolveCell(c, I, guesses[j])
                                        : TCellSolution{solved.Solution.Vd[j], solved.Solution.dVddI[j],
                                                        solved.Solution.d2VddI2[j], solved.Solution.d3VddI3[j]};
            if (std::isinf(s.Vd))
                return {-Infinity, 0.0, 0.0, 0.0};
            e.Warm = {I, s.Vd, s.dVddI, std::isfinite(s.d2VddI2) ? s.d2VddI2 : 0.0};
            V += e.Count * (s.Vd - I * c.Rs);
            slope += e.Count * (s.dVddI - c.Rs);
            curvature += e.Count * s.d2VddI2;
            third += e.Count * s.d3VddI3;
        }
    }
    return {V, slope, curvature, third};
}

}  // namespace

TValueSlope TSubstringPhysics::CellsVoltage(std::span<TStringEntry> entries, double I) const
{
    return CellsVoltageOf(Cells, BreakdownFraction, entries, I);
}

double TSubstringPhysics::CellsCurrent(std::span<TStringEntry> entries, double V, double scale) const
{
    // The search starts at the weakest cell's photocurrent: the knees
    // and short circuits it is asked for lie a little above it, and
    // there every cell but the weakest is still in forward bias, where
    // cells solve fastest. A dark cell's current stays below its
    // saturation current: the search then starts there, and its steps and
    // tolerance are of that size (the string's would leave the blocking
    // cell no digits).
    double start = Infinity, dark = Infinity;
    for (const TStringEntry& e : entries) {
        const TCellModel& c = Cells[static_cast<std::size_t>(e.Cell)];
        start = std::min(start, c.IL);
        dark = std::min(dark, c.IL + c.I0);
    }
    if (!(start > 0))
        start = dark > 0 && dark < scale ? dark : scale;
    return SolveFalling([&](double I) { return CellsVoltage(entries, I); }, V, -Infinity, Infinity, start,
                        std::min(start, scale), [](double, double) { return false; });
}

// A substring with a bypass diode at current I: the cells' current, the
// voltage and its slope. Below the knee (the cells' current at 0 V) the
// diode is in reverse and leaks at most its I0, so the cells carry Ic in
// [I, min(I + I0, knee)] with Ic + I0·(exp(−V(Ic)/a) − 1) = I; above it the
// diode conducts I − Ic at the cells' voltage, −a·ln(1 + (I − Ic)/I0), with
// Ic in [knee, I]. Each side is solved on its own bracket, where no
// exponential can overflow and no logarithm leave its domain, and for Ic,
// so that a cell that blocks keeps the digits of its small current. The
// voltage is read from whichever of the two branches is less steep at the
// solution: where the cells block, their voltage would amplify the last
// bits of their current, while the diode's is exact; where the diode is
// off, the reverse.
TSubstringPhysics::TDiodeSubstring TSubstringPhysics::DiodeSubstring(const TSubstringModel& sub,
                                                                     std::span<TStringEntry> entries, double I) const
{
    const double I0 = Bypass.I0, a = Bypass.a;
    const double knee = sub.ShortCircuit;
    const auto never = [](double, double) { return false; };
    const bool reverse = !(I > knee);
    double Ic;
    if (reverse) {
        const double hi = std::min(I + I0, knee);
        Ic = SolveFalling(
            [&](double x) {
                const TValueSlope v = CellsVoltage(entries, x);
                if (std::isinf(v.Value))
                    return TValueSlope{v.Value < 0 ? -Infinity : Infinity, -1.0};
                const double leak = I0 / a * std::exp(-v.Value / a);
                return TValueSlope{I - x - I0 * std::expm1(-v.Value / a), -(1 - leak * v.Slope)};
            },
            0.0, I, hi, hi, std::max({std::abs(I), std::abs(knee), DBL_MIN}), never);
    } else {
        Ic = SolveFalling(
            [&](double x) {
                const TValueSlope v = CellsVoltage(entries, x);
                if (std::isinf(v.Value))
                    return TValueSlope{v.Value, -1.0};
                return TValueSlope{v.Value + a * std::log1p((I - x) / I0), v.Slope - a / (I0 + (I - x))};
            },
            0.0, knee, I, knee + (I - knee) / 2, std::max(knee, DBL_MIN), never);
    }
    TValueSlope cells = CellsVoltage(entries, Ic);
    // In reverse the cells cannot block: they stand at 0 V or above. Where
    // a blocking cell's voltage leaps within an ulp of its current (a dark
    // cell at its saturation current), the root may be the first current
    // past the leap; the cells' current is then the last one before it.
    for (int k = 0; reverse && std::isinf(cells.Value) && k < 64 && Ic > I; ++k) {
        Ic = std::nextafter(Ic, I);
        cells = CellsVoltage(entries, Ic);
    }
    const double Ib = I - Ic;
    // dV/dIb of the diode, −a/(Ib + I0). In reverse, Ib + I0 is known only
    // to the rounding of I and Ic: where it is not well above that (the
    // diode off, its leakage saturated), the diode's voltage says nothing
    // and its slope is taken at the cells' voltage, I0·exp(−V/a).
    const double rounding = 8 * DBL_EPSILON * std::max(std::abs(I), std::abs(Ic));
    const bool diodeKnown = !reverse || Ib + I0 > rounding;
    const double bypassSlope =
        diodeKnown || !std::isfinite(cells.Value) ? -a / (Ib + I0) : -a / (I0 * std::exp(-cells.Value / a));
    const double diodeV = -a * std::log1p(Ib / I0);
    TDiodeSubstring state;
    state.Ic = Ic;
    if (!std::isfinite(cells.Value) || !(cells.Slope < 0) || !std::isfinite(cells.Slope)) {
        // The cells block: the diode carries the string.
        state.V = diodeV;
        state.dVdI = bypassSlope;
    } else {
        state.V = diodeKnown && std::abs(cells.Slope) > std::abs(bypassSlope) && std::isfinite(diodeV) ? diodeV
                                                                                                 : cells.Value;
        // Cells and diode in parallel: their conductances add.
        state.dVdI = 1 / (1 / cells.Slope + 1 / bypassSlope);
    }
    return state;
}


void TSubstringPhysics::PrepareKnee(TSubstringModel& sub, std::span<TStringEntry> entries, double scale) const
{
    if (sub.KneeReady)
        return;
    if (Bypass.Kind == TBypassKind::Clamp) {
        sub.Knee = CellsCurrent(entries, Bypass.ForwardVoltage, scale);
    } else {
        // The knee: the string current beyond which the substring goes
        // into reverse and its bypass diode is forward-biased, the cells'
        // current at 0 V (the diode carries nothing there). Where the
        // diode carries as much as the cells is no knee of the curve: it
        // lies near twice a shaded substring's current, after the bend.
        sub.ShortCircuit = CellsCurrent(entries, 0.0, scale);
        sub.Knee = std::max(sub.ShortCircuit, 0.0);
    }
    sub.KneeReady = true;
}


TSubstringState TSubstringPhysics::SubstringAt(const TSubstringModel& sub, std::span<TStringEntry> entries, double I,
                                               bool cellsCurrent, double scale) const
{
    TSubstringState state{};
    state.Conducting = I > sub.Knee;
    if (Bypass.Kind == TBypassKind::Diode) {
        const TDiodeSubstring diode = DiodeSubstring(sub, entries, I);
        state.V = {diode.V, diode.dVdI};
        state.CellsI = diode.Ic;
        return state;
    }
    // The clamp holds the voltage at its own beyond the knee, where the
    // cells would fall below it; their current is then the one at which they
    // reach the clamp's voltage.
    bool clamped = true;
    if (I > sub.Knee) {
        state.V = {Bypass.ForwardVoltage, 0.0, 0.0, 0.0};
    } else {
        const TValueSlope v = CellsVoltage(entries, I);
        // At the knee itself the voltage is the clamp's and the slope the
        // cells', the one towards higher voltages, where the curve goes on.
        if (I == sub.Knee) {
            state.V = {Bypass.ForwardVoltage, v.Slope, v.Curvature, v.Third};
        } else if (!(v.Value > Bypass.ForwardVoltage)) {
            state.V = {Bypass.ForwardVoltage, 0.0, 0.0, 0.0};
        } else {
            state.V = v;
            clamped = false;
        }
    }
    state.CellsI = clamped && cellsCurrent ? CellsCurrent(entries, Bypass.ForwardVoltage, scale) : I;
    return state;
}
