#include "core/sweep.h"

#include "core/checked_math.h"

using checked::Div;
using checked::Mul;
using checked::Sub;

namespace {

// The figures that the sweep captures point by point.
struct TCaptures {
    double Isc = 0;
    std::optional<double> Voc;
    double Pmax = 0, Imax = 0, Vmax = 0;
    std::optional<TSweepPoint> LastBelowZeroVolt;
    std::optional<TSweepPoint> LastBelowOneMillivolt;
    std::optional<TSweepPoint> LastNegativeCurrent;
    std::optional<TSweepPoint> LastBelowTenthMilliamp;
};

// The voltage and current tests are nested, the narrower inside the wider,
// so that most points pass with one test of each. (emplace rather than
// assignment: a plain store, without a test of the value held before.)
constexpr double OneMillivolt = 0.001;       // V
constexpr double TenthMilliamp = 1e-4;       // A
static_assert(IscWindow <= OneMillivolt && VocWindow <= TenthMilliamp);

void Capture(TCaptures& c, const TSweepPoint& point, bool first)
{
    const double V = point.V, I = point.I;
    if (V < OneMillivolt) {
        c.LastBelowOneMillivolt.emplace(point);
        if (V < 0)
            c.LastBelowZeroVolt.emplace(point);
        if (-IscWindow < V && V < IscWindow)
            c.Isc = -I;
    }
    if (I < TenthMilliamp) {
        c.LastBelowTenthMilliamp.emplace(point);
        if (I < 0)
            c.LastNegativeCurrent.emplace(point);
        if (-VocWindow < I && I < VocWindow)
            c.Voc = V;
    }
    // Strictly greater: of equal powers the earliest point is kept.
    const double p = Mul(-I, V);
    if (first || p > c.Pmax) {
        c.Pmax = p;
        c.Imax = -I;
        c.Vmax = V;
    }
}

// Slope ΔV/ΔI between two points.
double Slope(const TSweepPoint& from, const TSweepPoint& to)
{
    return Div(Sub(to.V, from.V), Sub(to.I, from.I));
}

// Forms the figures in the order FF, Efficiency, Rsc, Roc, so a failure
// stops the later ones.
TCellFigures Figures(const TCaptures& c, const TCellParameters& parameters)
{
    TCellFigures f{};
    f.Isc = c.Isc;
    f.Voc = c.Voc;
    f.Pmax = c.Pmax;
    f.Imax = c.Imax;
    f.Vmax = c.Vmax;
    if (c.Voc)
        f.FF = Div(c.Pmax, Mul(*c.Voc, c.Isc));
    f.Efficiency = Mul(Div(c.Pmax, Mul(IncidentPowerDensity, parameters.S)), 100.0);
    // Points 200 and 201 always set both trackers; there is no guard on the
    // divisor, two equal currents make this a division by zero.
    f.Rsc = Slope(*c.LastBelowZeroVolt, *c.LastBelowOneMillivolt);
    if (c.LastNegativeCurrent && c.LastBelowTenthMilliamp) {
        const TSweepPoint& from = *c.LastNegativeCurrent;
        const TSweepPoint& to = *c.LastBelowTenthMilliamp;
        if (Sub(to.I, from.I) != 0)
            f.Roc = Slope(from, to);
    }
    return f;
}

}  // namespace

TCellFigures RunSweep(const TCellParameters& parameters, const TPointSink& sink, TSweepStats* stats,
                      TSearchMethod method)
{
    TSweepStats local;
    TSweepStats& s = stats ? *stats : local;
    s = TSweepStats{};

    TCurrentSearch search(parameters, SweepGrid, method);
    // Keeps the evaluation count current also when the search throws.
    struct CountOnExit {
        const TCurrentSearch& search;
        TSweepStats& stats;
        ~CountOnExit() { stats.Evaluations = search.Evaluations(); }
    } countOnExit{search, s};

    TCaptures captures;
    // V is advanced by repeated addition, never recomputed from a count:
    // this gives exactly 1200 points and a point 201 of 1.6e-16 V, not 0.
    // The search hands over the voltages it solved together.
    for (double V = SweepStartVoltage; V <= SweepEndVoltage;) {
        for (const double I : search.FindCurrents(V)) {
            const TSweepPoint point{V, I};
            Capture(captures, point, s.Points == 0);
            s.Evaluations = search.Evaluations();
            ++s.Points;
            sink(point);
            V = V + SweepStep;
        }
    }
    return Figures(captures, parameters);
}
