/*
 * Turns measured curves into translation coefficients in a chain where later results rest on
 * earlier ones. Straight-line or quadratic least squares yields the temperature slopes and the
 * irradiance factors; Rs and then kappa come from a one-dimensional search that translates the
 * curves with each trial value and compares their maximum powers. Curves are handled as indices
 * into the caller's span, gathered into groups at one temperature or one irradiance. NaN marks a
 * value that could not be found, and each later step tests for it before relying on an earlier
 * one. The last functions write the result as JSON, read such a document back, and set a single
 * temperature coefficient from text.
 */
#include "fit/translation_coefficients.h"

#include <algorithm>
#include <boost/math/tools/minima.hpp>
#include <cmath>
#include <functional>
#include <numeric>

#include "fit/curve.h"
#include "fit/datasheet_table.h"

namespace {

using TGroup = std::vector<std::size_t>;

// The curves grouped by one quantity: sorted by it, each group holding the
// curves within the tolerance of its lowest (relative: a fraction of it).
std::vector<TGroup> GroupsBy(std::span<const TConditionedCurve> curves, double TOperatingCondition::*key,
                             double tolerance, bool relative, const TGroup& among)
{
    TGroup order = among;
    // The sort lets one pass form the groups, since a curve can then only join the last group or
    // open a new one. Being stable, it leaves curves with equal keys in the order of among.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return curves[a].Condition.*key < curves[b].Condition.*key;
    });
    std::vector<TGroup> groups;
    for (std::size_t i : order) {
        const double x = curves[i].Condition.*key;
        if (!groups.empty()) {
            // The comparison is with the group's lowest member, not its latest, so a slow drift
            // cannot stretch a group. With a tolerance of 2, temperatures 25, 26.5 and 28 give
            // {25, 26.5} and {28}, because 28 exceeds 27.
            const double low = curves[groups.back().front()].Condition.*key;
            if (x <= (relative ? low * (1 + tolerance) : low + tolerance)) {
                groups.back().push_back(i);
                continue;
            }
        }
        groups.push_back({i});
    }
    return groups;
}

// A default one has Distinct 0 and so fails the tests for two or three distinct values, which is
// how a set without a usable group is carried through the determination.
struct TSeries {
    TGroup Curves;
    std::size_t Distinct = 0;  // distinct values of the varied quantity
};

// The group at one value of key (within its tolerance) whose curves span
// the most distinct values of the other quantity.
TSeries BestSeries(std::span<const TConditionedCurve> curves, bool constantTemperature)
{
    TGroup all(curves.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    const auto T = &TOperatingCondition::Tc;
    const auto G = &TOperatingCondition::G;
    TSeries best;
    for (const TGroup& g : constantTemperature ? GroupsBy(curves, T, TemperatureTolerance, false, all)
                                               : GroupsBy(curves, G, IrradianceTolerance, true, all)) {
        // Distinct values are counted by grouping the group again by the other quantity, so near
        // repeats count once: 998 and 1001 W/m² are one irradiance, as 1001 lies below 998·1.02.
        const std::size_t distinct = constantTemperature
                                         ? GroupsBy(curves, G, IrradianceTolerance, true, g).size()
                                         : GroupsBy(curves, T, TemperatureTolerance, false, g).size();
        // With equal distinct counts the group holding more curves wins, as repeats steady the
        // fit. On a full tie the earlier group stays, which is the one at the lower key.
        if (distinct > best.Distinct || (distinct == best.Distinct && g.size() > best.Curves.size()))
            best = {g, distinct};
    }
    return best;
}

// Least squares y = c0 + c1·x + … over the basis functions; the
// coefficients and their standard errors (NaN with no degrees of freedom
// left).
struct TLinearFit {
    std::vector<double> Coefficients, StandardErrors;
};

// Each row holds the basis functions at one measurement, with its result at the same index of y.
// There must be at least one row, and enough distinct abscissas to keep the basis columns
// independent, or a pivot becomes zero; the callers' tests on Distinct see to that.
TLinearFit LeastSquares(const std::vector<std::vector<double>>& rows, const std::vector<double>& y)
{
    const std::size_t m = rows.front().size(), n = rows.size();
    // Normal equations, solved by Gauss–Jordan elimination with partial
    // pivoting; m is at most 3 here, so their conditioning is no concern
    // beside the measurements' own noise.
    std::vector<std::vector<double>> A(m, std::vector<double>(2 * m + 1, 0.0));
    // A has three parts: columns 0 to m−1 hold the normal matrix, m to 2m−1 start as the identity,
    // and column 2m holds the right side. Reducing the first part to the identity turns the second
    // into the inverse and the last into the solution.
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t i = 0; i < m; ++i) {
            for (std::size_t j = 0; j < m; ++j)
                A[i][j] += rows[r][i] * rows[r][j];
            A[i][2 * m] += rows[r][i] * y[r];
        }
    for (std::size_t i = 0; i < m; ++i)
        A[i][m + i] = 1;
    for (std::size_t c = 0; c < m; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < m; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[pivot][c]))
                pivot = r;
        // Whole rows are swapped, so the inverse and the right side follow the exchange and the
        // solution needs no reordering afterwards.
        std::swap(A[c], A[pivot]);
        const double d = A[c][c];
        for (double& v : A[c])
            v /= d;
        for (std::size_t r = 0; r < m; ++r)
            if (r != c) {
                // The factor is copied first because the loop below overwrites A[r][c] at j = c,
                // and the remaining columns still need the old value.
                const double f = A[r][c];
                for (std::size_t j = 0; j < A[r].size(); ++j)
                    A[r][j] -= f * A[c][j];
            }
    }
    TLinearFit fit;
    for (std::size_t i = 0; i < m; ++i)
        fit.Coefficients.push_back(A[i][2 * m]);
    double ssr = 0;
    for (std::size_t r = 0; r < n; ++r) {
        double model = 0;
        for (std::size_t i = 0; i < m; ++i)
            model += fit.Coefficients[i] * rows[r][i];
        ssr += (y[r] - model) * (y[r] - model);
    }
    // The test also keeps the unsigned n − m from wrapping. Two curves on a straight line give n =
    // m = 2: the line passes through both, nothing is left to estimate the noise from, and the
    // errors become NaN while the coefficients stay valid.
    const double variance = n > m ? ssr / double(n - m) : NotGiven;
    // The diagonal of the inverse normal matrix times the residual variance is the variance of
    // each coefficient.
    for (std::size_t i = 0; i < m; ++i)
        fit.StandardErrors.push_back(std::sqrt(variance * A[i][m + i]));
    return fit;
}

// The relative standard deviation of the values, %.
double RelativeSpread(const std::vector<double>& values)
{
    // Needs at least two values, since the divisor below is the count less one; the groups
    // searched hold at least two distinct conditions. Powers of 98 and 102 have mean 100 and
    // squared deviations summing to 8, so the result is √8, about 2.83 %.
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
    double sum = 0;
    for (double v : values)
        sum += (v - mean) * (v - mean);
    return std::sqrt(sum / double(values.size() - 1)) / std::fabs(mean) * 100;
}

// The x in [low, high] that minimises spread(x): a scan of the interval,
// then Brent's method between the best scanned point's neighbours.
double Minimise(const std::function<double(double)>& spread, double low, double high)
{
    // Brent's method finds only a local minimum, so the scan first picks the right valley. Over 0
    // to 2 the step is 0.01, and a best point at k = 37 leaves the bracket 0.36 to 0.38.
    constexpr int Steps = 200;
    int best = 0;
    double bestValue = HUGE_VAL;
    for (int k = 0; k <= Steps; ++k) {
        const double v = spread(low + (high - low) * k / Steps);
        // The strict comparison keeps the lowest x among equal values and passes over a NaN, which
        // compares false with everything.
        if (v < bestValue) {
            bestValue = v;
            best = k;
        }
    }
    // The clamps keep the bracket inside the interval when the best point is one of its ends; the
    // bracket is then a single step wide.
    const double a = low + (high - low) * std::max(best - 1, 0) / Steps;
    const double b = low + (high - low) * std::min(best + 1, Steps) / Steps;
    const auto [x, value] = boost::math::tools::brent_find_minima(spread, a, b, 40);
    // The refined point is taken only when it is no worse than the scanned one, so refinement
    // cannot lose ground on an uneven spread.
    return value <= bestValue ? x : low + (high - low) * best / Steps;
}

// The value of one coefficient in [low, high] that makes the maximum powers
// of the group's curves, each translated to target(its condition) with the
// other coefficients t, agree best.
TCoefficientEstimate BestAgreement(std::string name, std::string unit, double TTranslationCoefficients::*field,
                                   TTranslationCoefficients t, std::span<const TConditionedCurve> curves,
                                   const TGroup& group, TTranslationProcedure procedure,
                                   TOperatingCondition (*target)(TOperatingCondition), double low, double high)
{
    // The trial value is written into t, which is this function's own copy, so the caller's
    // coefficients stay untouched while the others in t hold still throughout the search.
    auto spread = [&](double x) {
        t.*field = x;
        std::vector<double> P;
        for (std::size_t i : group) {
            const auto& c = curves[i];
            const auto points =
                TranslatePoints(c.Points, c.Condition, target(c.Condition), procedure, t, CurveEnds(procedure, c.Points));
            P.push_back(CurveFigures(points).Pmax);
        }
        return RelativeSpread(P);
    };
    TCoefficientEstimate e;
    e.Name = std::move(name);
    e.Unit = std::move(unit);
    e.Value = Minimise(spread, low, high);
    // Minimise returns only the position, so the spread is evaluated once more there; it is the
    // disagreement the chosen value leaves.
    e.Spread = spread(e.Value);
    e.SpreadKind = "Pmax spread %";
    e.Curves = int(group.size());
    return e;
}

// Value and Spread keep their NotGiven default. That NaN, not the presence of a reason, is what
// the later steps and the JSON writer test.
TCoefficientEstimate Undetermined(std::string name, std::string unit, std::string reason)
{
    TCoefficientEstimate e;
    e.Name = std::move(name);
    e.Unit = std::move(unit);
    e.Reason = std::move(reason);
    return e;
}

// Both texts begin with a verb so that they also read on after "needs Rs, which " when a dependent
// coefficient quotes them.
const std::string NeedsIrradiances =
    "needs curves at one temperature and at least two irradiances; the set has none";
const std::string NeedsTemperatures =
    "needs curves at one irradiance and at least two temperatures; the set has none";

}  // namespace

// The order of the steps matters: the slopes and irradiance factors come first, Rs needs the
// irradiance factors, and kappa needs Rs. Each value found is stored in k at once for the steps
// after it.
TCoefficientDetermination DetermineCoefficients(std::span<const TConditionedCurve> curves,
                                                TTranslationProcedure procedure)
{
    if (procedure == TTranslationProcedure::Four)
        throw ETranslationError(TTranslationProblem::BadCoefficient, "procedure",
                                "coefficients are determined for procedures 1, 2 and 2021, not 4");
    // All curves are checked before anything is computed. The two figures are discarded here; they
    // are called so that an error from either also gets the curve's number.
    for (std::size_t i = 0; i < curves.size(); ++i) {
        try {
            CheckConditionedCurve(curves[i]);
            ShortCircuitCurrent(curves[i].Points);
            OpenCircuitVoltage(curves[i].Points);
        } catch (const ETranslationError& e) {
            // Problem, name and point pass through unchanged; only the message gains the curve's
            // number, counted from 1.
            throw ETranslationError(e.Problem, e.Name, "curve " + std::to_string(i + 1) + ": " + e.what(), e.Point);
        }
    }
    const bool relative = procedure != TTranslationProcedure::One;
    TCoefficientDetermination result{procedure, {}, {}};
    // A reference into result, so whatever is stored in k is already in the returned
    // determination.
    TTranslationCoefficients& k = result.Coefficients;
    // Kept parallel to curves, because the series hold indices that must fit both.
    std::vector<TCurveFigures> figures;
    for (const auto& c : curves)
        figures.push_back(CurveFigures(c.Points));

    // The flag names the quantity held constant: false gives one irradiance with varying
    // temperature, true the reverse. With no curves both series stay empty, every estimate ends
    // undetermined, and the function throws at its end.
    const TSeries temperatures = curves.empty() ? TSeries{} : BestSeries(curves, false);
    const TSeries irradiances = curves.empty() ? TSeries{} : BestSeries(curves, true);
    const bool haveTemperatures = temperatures.Distinct >= 2;
    const bool haveIrradiances = irradiances.Distinct >= 2;

    // α and β: straight lines through Isc (scaled to 1000 W/m²) and Voc
    // against T − 25 °C.
    const std::string alphaUnit = relative ? "1/K" : "A/K", betaUnit = relative ? "1/K" : "V/K";
    // Fits a line to value(i) over the temperature series. Temperature is counted from 25 °C, so
    // the intercept is the line's value there and serves as the divisor of the relative form. A
    // Voc line of 40 V at 25 °C falling by 0.1 V/K gives −0.1 V/K, or −0.0025 1/K.
    auto slope = [&](const std::string& name, const std::string& unit, auto value) {
        if (!haveTemperatures)
            return Undetermined(name, unit, NeedsTemperatures);
        std::vector<std::vector<double>> rows;
        std::vector<double> y;
        for (std::size_t i : temperatures.Curves) {
            rows.push_back({1.0, curves[i].Condition.Tc - ReferenceCellTemperature});
            y.push_back(value(i));
        }
        const TLinearFit fit = LeastSquares(rows, y);
        TCoefficientEstimate e;
        e.Name = name;
        e.Unit = unit;
        const double scale = relative ? fit.Coefficients[0] : 1;
        e.Value = fit.Coefficients[1] / scale;
        // The standard error is divided by the same scale, taken as exact, so it is in the unit of
        // the value; the absolute value keeps it from turning negative.
        e.Spread = fit.StandardErrors[1] / std::fabs(scale);
        e.SpreadKind = "standard error";
        e.Curves = int(temperatures.Curves.size());
        return e;
    };
    // Members of a group may differ in irradiance within the tolerance, and without the scaling
    // that difference would pass for a temperature effect. An Isc of 9.09 A at 1010 W/m² counts as
    // 9.00 A.
    result.Estimates.push_back(slope("alpha", alphaUnit, [&](std::size_t i) {
        return figures[i].Isc * ReferenceIrradiance / curves[i].Condition.G;
    }));
    result.Estimates.push_back(slope("beta", betaUnit, [&](std::size_t i) { return figures[i].Voc; }));
    (relative ? k.AlphaRelative : k.Alpha) = result.Estimates[0].Value;
    (relative ? k.BetaRelative : k.Beta) = result.Estimates[1].Value;

    // a or B1, B2 from Voc against irradiance.
    std::vector<TCoefficientEstimate> irradianceFactors;
    // Procedure 1 takes neither branch and leaves irradianceFactors empty. The later check that
    // all factors are known is then true, so its Rs search goes ahead.
    if (procedure == TTranslationProcedure::Two2009) {
        if (!haveIrradiances) {
            irradianceFactors.push_back(Undetermined("a", "", NeedsIrradiances));
        } else {
            std::vector<std::vector<double>> rows;
            std::vector<double> y;
            for (std::size_t i : irradiances.Curves) {
                // Dividing slope by intercept gives a. With Voc 40 V at 1000 W/m² and 38 V at 500,
                // the logarithm is −0.693, the slope 2.885 V and a about 0.072.
                rows.push_back({1.0, std::log(curves[i].Condition.G / ReferenceIrradiance)});
                y.push_back(figures[i].Voc);
            }
            const TLinearFit fit = LeastSquares(rows, y);
            TCoefficientEstimate e;
            e.Name = "a";
            e.Value = fit.Coefficients[1] / fit.Coefficients[0];
            e.Spread = fit.StandardErrors[1] / std::fabs(fit.Coefficients[0]);
            e.SpreadKind = "standard error";
            e.Curves = int(irradiances.Curves.size());
            k.A = e.Value;
            irradianceFactors.push_back(e);
        }
    } else if (procedure == TTranslationProcedure::Two2021) {
        // The quadratic has three unknowns, so two irradiances that suffice for a line do not
        // suffice here.
        if (irradiances.Distinct < 3) {
            const std::string why = "needs curves at one temperature and at least three irradiances; the set has " +
                                    std::string(haveIrradiances ? "two" : "none");
            irradianceFactors.push_back(Undetermined("B1", "", why));
            irradianceFactors.push_back(Undetermined("B2", "", why));
        } else {
            std::vector<std::vector<double>> rows;
            std::vector<double> y;
            for (std::size_t i : irradiances.Curves) {
                // The ratio is the inverse of the one used for a: x is positive below 1000 W/m²,
                // for example 0.693 at 500.
                const double x = std::log(ReferenceIrradiance / curves[i].Condition.G);
                rows.push_back({1.0, x, x * x});
                // Fitting the reciprocal of Voc keeps the model linear in its coefficients, so one
                // direct solution does.
                y.push_back(1 / figures[i].Voc);
            }
            const TLinearFit fit = LeastSquares(rows, y);
            const double c = fit.Coefficients[0];
            // The fit yields c, c·B1 and c·B2, so the last two are divided by c, which itself is
            // not reported.
            for (int j = 1; j <= 2; ++j) {
                TCoefficientEstimate e;
                e.Name = j == 1 ? "B1" : "B2";
                e.Value = fit.Coefficients[std::size_t(j)] / c;
                e.Spread = fit.StandardErrors[std::size_t(j)] / std::fabs(c);
                e.SpreadKind = "standard error";
                e.Curves = int(irradiances.Curves.size());
                irradianceFactors.push_back(e);
            }
            k.B1 = irradianceFactors[0].Value;
            k.B2 = irradianceFactors[1].Value;
        }
    }

    // The largest resistance worth searching: the whole curve's V/I.
    double Rmax = 0;
    // The maximum over all the curves bounds the search. Voc 40 V and Isc 10 A give 4 Ω, so Rs is
    // sought from 0 to 4 Ω and kappa from −0.2 to 0.2 Ω/K.
    for (const auto& f : figures)
        Rmax = std::max(Rmax, f.Voc / f.Isc);

    // Rs: the curves at one temperature translated to 1000 W/m², each at its
    // own temperature (so α, β and κ drop out).
    const bool irradianceFactorKnown =
        std::all_of(irradianceFactors.begin(), irradianceFactors.end(), [](const auto& e) { return !std::isnan(e.Value); });
    if (!haveIrradiances) {
        result.Estimates.push_back(Undetermined("Rs", "Ω", NeedsIrradiances));
    } else if (!irradianceFactorKnown) {
        // B1 and B2 fail together with one shared reason, so quoting the first covers both.
        result.Estimates.push_back(Undetermined("Rs", "Ω", "needs " + irradianceFactors.front().Name + ", which " +
                                                            irradianceFactors.front().Reason));
    } else {
        // The zeroes go into a copy only. Alpha and beta may be NaN here and kappa is not yet
        // found, and NaN times a zero temperature difference would still be NaN and spoil every
        // translated point.
        TTranslationCoefficients t = k;
        t.Alpha = t.Beta = t.AlphaRelative = t.BetaRelative = t.Kappa = 0;  // multiplied by ΔT = 0
        const auto e = BestAgreement(
            "Rs", "Ω", &TTranslationCoefficients::Rs, t, curves, irradiances.Curves, procedure,
            [](TOperatingCondition c) { return TOperatingCondition{ReferenceIrradiance, c.Tc}; }, 0, Rmax);
        k.Rs = e.Value;
        result.Estimates.push_back(e);
    }

    // κ: the curves at one irradiance translated to 25 °C, each at its own
    // irradiance, with α, β and Rs.
    if (!haveTemperatures) {
        result.Estimates.push_back(Undetermined("kappa", "Ω/K", NeedsTemperatures));
    } else if (std::isnan(k.Rs)) {
        // Index 2 is the Rs estimate, as alpha, beta and Rs have been appended in that order;
        // inserting an estimate before it would quote the wrong reason.
        result.Estimates.push_back(Undetermined("kappa", "Ω/K", "needs Rs, which " + result.Estimates[2].Reason));
    } else {
        TTranslationCoefficients t = k;
        // At G2 = G1 the irradiance factor's term is 0; a missing factor is
        // set only to pass the check.
        if (std::isnan(t.A))
            t.A = 0;
        if (std::isnan(t.B1))
            t.B1 = t.B2 = 0;
        // The range reaches to both sides of zero, as kappa may have either sign, whereas the
        // search for Rs starts at 0.
        const auto e = BestAgreement(
            "kappa", "Ω/K", &TTranslationCoefficients::Kappa, t, curves, temperatures.Curves, procedure,
            [](TOperatingCondition c) { return TOperatingCondition{c.G, ReferenceCellTemperature}; }, -Rmax / 20,
            Rmax / 20);
        k.Kappa = e.Value;
        result.Estimates.push_back(e);
    }
    // The factors were found before Rs but are appended last, which keeps the promised order and
    // the fixed index of Rs. Their strings are moved out, so irradianceFactors must not be read
    // after this.
    for (auto& e : irradianceFactors)
        result.Estimates.push_back(std::move(e));

    // A partial result is returned as it is, with reasons beside the missing values; only a set
    // that gives nothing at all throws.
    if (std::all_of(result.Estimates.begin(), result.Estimates.end(),
                    [](const auto& e) { return std::isnan(e.Value); })) {
        std::string message = "the curves determine no coefficient of procedure " + std::string(ProcedureName(procedure));
        for (const auto& e : result.Estimates)
            message += "; " + e.Name + " " + e.Reason;
        throw ETranslationError(TTranslationProblem::MissingCoefficient, "curves", message);
    }
    return result;
}

// JSON has no NaN, so NaN is turned into an empty optional before it is written.
TJson CoefficientsJson(const TCoefficientDetermination& determination)
{
    TJson coefficients = TJson::object();
    for (const auto& e : determination.Estimates) {
        TJson c = TJson::object();
        c["value"] = JsonNumber(std::isnan(e.Value) ? std::nullopt : std::optional<double>(e.Value));
        c["unit"] = e.Unit;
        if (std::isnan(e.Value)) {
            c["reason"] = e.Reason;
        } else {
            // The kind of spread serves as the key itself. The number may be missing although the
            // value is known, as for a slope drawn from two curves.
            c[e.SpreadKind] = JsonNumber(std::isnan(e.Spread) ? std::nullopt : std::optional<double>(e.Spread));
            c["curves"] = e.Curves;
        }
        coefficients[e.Name] = std::move(c);
    }
    TJson document = TJson::object();
    document["procedure"] = std::string(ProcedureName(determination.Procedure));
    document["coefficients"] = std::move(coefficients);
    return document;
}

// The inverse of CoefficientsJson for the values alone; spreads, counts and reasons are not read
// back.
TTranslationCoefficients CoefficientsOfJson(const TJson& document, const std::string& what)
{
    if (!document.is_object() || !document.contains("coefficients") || !document["coefficients"].is_object())
        throw EJsonError(what + " is not a coefficients file: it has no object \"coefficients\"");
    TTranslationCoefficients k;
    for (const auto& [name, entry] : document["coefficients"].items()) {
        if (!entry.is_object() || !entry.contains("value"))
            throw EJsonError(what + ": the coefficient " + name + " has no \"value\"");
        const TJson& value = entry["value"];
        // Null is how an undetermined coefficient is written, so its field keeps the NaN it
        // started with.
        if (value.is_null())
            continue;
        if (!value.is_number())
            throw EJsonError(what + ": the value of " + name + " is not a number");
        const double x = value.get<double>();
        // Only the exact unit "1/K" selects the relative field; an entry with another unit or none
        // goes to the absolute one.
        const bool relative = entry.contains("unit") && entry["unit"] == "1/K";
        if (name == "alpha")
            (relative ? k.AlphaRelative : k.Alpha) = x;
        else if (name == "beta")
            (relative ? k.BetaRelative : k.Beta) = x;
        else if (name == "Rs")
            k.Rs = x;
        else if (name == "kappa")
            k.Kappa = x;
        else if (name == "a")
            k.A = x;
        else if (name == "B1")
            k.B1 = x;
        else if (name == "B2")
            k.B2 = x;
        else if (name == "Ns")
            k.Ns = x;
        else if (name == "epsilon")
            k.Epsilon = x;
        // Other names are passed over: a later file may carry more.
    }
    return k;
}

// A percentage is stored as a fraction: "-0.30 %/K" for beta sets BetaRelative to −0.003. Only the
// field of the form given is written; the other keeps what it held.
void SetTemperatureCoefficient(TTranslationCoefficients& k, TTemperatureCoefficient which, std::string_view text,
                               char separator, const char* field)
{
    const bool alpha = which == TTemperatureCoefficient::Alpha;
    TCoefficientUnit unit;
    const double x = ParseCoefficient(text, separator, alpha ? "A/K" : "V/K", field, unit);
    if (unit == TCoefficientUnit::PercentPerK)
        (alpha ? k.AlphaRelative : k.BetaRelative) = x / 100;
    else
        (alpha ? k.Alpha : k.Beta) = x;
}
