// The Python module `oriselle`: the exact single-diode engine on numpy
// arrays. Every function here binds the library functions the command-line
// tool calls; none computes anything of its own. Element-wise functions
// follow numpy's broadcasting, release the interpreter's lock and use every
// core for large inputs. A value the library refuses raises ValueError with
// the library's message, the argument named and, for arrays, the element.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/array.h"
#include "core/errors.h"
#include "core/exact.h"
#include "core/exact_voltage.h"
#include "core/shortest_text.h"
#include "core/module.h"
#include "core/pvsyst.h"
#include "fit/curve_stream.h"
#include "fit/datasheet.h"
#include "fit/measured_curve.h"
#include "fit/module_fit.h"
#include "python/elementwise.h"
#include "text/array_texts.h"

namespace py = pybind11;
using namespace oriselle_python;

namespace {

// The names pvlib users know for the five parameters, by the library's names.
const std::map<std::string, std::string>& ArgumentNames()
{
    static const std::map<std::string, std::string> names{
        {"IL", "photocurrent"},       {"I0", "saturation_current"}, {"Rs", "resistance_series"},
        {"Rsh", "resistance_shunt"}, {"a", "nNsVth"},              {"V", "voltage"},
        {"I", "current"},             {"G", "effective_irradiance"}, {"Tc", "temp_cell"},
        {"IL_ref", "I_L_ref"},       {"I0_ref", "I_o_ref"},       {"Rsh_ref", "R_sh_ref"},
        {"alpha_sc", "alpha_sc"},    {"EgRef", "EgRef"},           {"dEgdT", "dEgdT"},
        {"Adjust", "Adjust"},        {"a_ref", "a_ref"},           {"Ns", "cells_in_series"}};
    return names;
}

std::string ArgumentName(const std::string& parameter)
{
    const auto found = ArgumentNames().find(parameter);
    return found == ArgumentNames().end() ? parameter : found->second;
}

// Where an element of a broadcast result sits, for messages: "" for a
// scalar result, " (element 17)" otherwise.
std::string ElementText(py::ssize_t index, py::ssize_t count)
{
    return count == 1 ? std::string() : " (element " + std::to_string(index) + ")";
}

// Runs one element's library call, turning the library's refusal into a
// ValueError that names the argument at fault as a Python caller wrote it.
template <typename Call>
auto Checked(py::ssize_t index, py::ssize_t count, const Call& call)
{
    try {
        return call();
    } catch (const EOutsideModel& failure) {
        throw py::value_error(ArgumentName(failure.Parameter) + ": " + failure.what() + ElementText(index, count));
    } catch (const Exception& failure) {
        throw py::value_error(std::string(failure.what()) + ElementText(index, count));
    }
}

// cells_in_series as a count: a whole number from 1, as the command line
// takes --Ns. Every function taking it checks it here.
int CellsInSeries(double Ns)
{
    if (!(Ns >= 1 && Ns <= 100000 && Ns == std::floor(Ns)))
        throw EOutsideModel("Ns", "a whole number of cells from 1 to 100000 is needed, not " + ShortestText(Ns));
    return static_cast<int>(Ns);
}

unsigned Threads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

template <std::size_t N, std::size_t M, typename Element>
std::array<py::array_t<double>, M> Elementwise(const std::array<TDoubles, N>& inputs,
                                               const std::array<const char*, N>& names, const Element& element)
{
    const std::vector<py::ssize_t> shape = BroadcastShape(inputs, names);
    std::array<py::array_t<double>, M> outputs;
    std::array<double*, M> data;
    for (std::size_t m = 0; m < M; ++m) {
        outputs[m] = py::array_t<double>(shape);
        data[m] = outputs[m].mutable_data();
    }
    const py::ssize_t count = outputs[0].size();
    const TBroadcastReader<N> reader(inputs, shape);
    {
        py::gil_scoped_release released;
        ForEachPart(count, Threads(), [&](py::ssize_t first, py::ssize_t last) {
            for (py::ssize_t i = first; i < last; ++i) {
                const std::array<double, M> values = Checked(i, count, [&] { return element(reader.At(i)); });
                for (std::size_t m = 0; m < M; ++m)
                    data[m][i] = values[m];
            }
        });
    }
    return outputs;
}

// A zero-dimensional result comes back as a numpy scalar, as numpy's own
// functions give one for scalar arguments.
py::object Result(const py::array_t<double>& array)
{
    if (array.ndim() == 0)
        return py::float_(*array.data());
    return array;
}

// The five parameters at each condition, as the calcparams functions return them.
py::tuple FiveParameters(const std::array<py::array_t<double>, 5>& outputs)
{
    return py::make_tuple(Result(outputs[0]), Result(outputs[1]), Result(outputs[2]), Result(outputs[3]),
                          Result(outputs[4]));
}

TDiodeParameters Diode(double IL, double I0, double Rs, double Rsh, double a) { return {IL, I0, Rs, Rsh, a}; }

constexpr std::array<const char*, 5> DiodeNames{"photocurrent", "saturation_current", "resistance_series",
                                                 "resistance_shunt", "nNsVth"};

py::dict Singlediode(TDoubles IL, TDoubles I0, TDoubles Rs, TDoubles Rsh, TDoubles a)
{
    const auto outputs = Elementwise<5, 5>({IL, I0, Rs, Rsh, a}, DiodeNames, [](const std::array<double, 5>& p) {
        const TDiodeFigures figures = ExactFigures(Diode(p[0], p[1], p[2], p[3], p[4]));
        return std::array<double, 5>{figures.Isc, figures.Voc, figures.Imp, figures.Vmp, figures.Pmax};
    });
    py::dict result;
    const std::array<const char*, 5> keys{"i_sc", "v_oc", "i_mp", "v_mp", "p_mp"};
    for (std::size_t k = 0; k < keys.size(); ++k)
        result[keys[k]] = Result(outputs[k]);
    return result;
}

// An element-wise function of a first argument (a voltage or a current) and
// the five diode parameters, solved by the library's batch function over
// runs of elements that share their parameters (one run after another for
// one device's curve, whose parameters are broadcast scalars): the
// parameters are checked and prepared once per run. The library solves
// each element on its own, from nothing its neighbours gave, so a result
// is the same bits however the elements are sliced, shared out over
// threads, or whether their parameters came as scalars or arrays.
template <typename Batch>
py::object OverDiodeCurve(const std::array<TDoubles, 6>& inputs, const char* first, const Batch& batch)
{
    const std::array<const char*, 6> names{first,         DiodeNames[0], DiodeNames[1],
                                           DiodeNames[2], DiodeNames[3], DiodeNames[4]};
    const std::vector<py::ssize_t> shape = BroadcastShape(inputs, names);
    py::array_t<double> output(shape);
    double* out = output.mutable_data();
    const py::ssize_t count = output.size();
    // Read in place where the first argument is laid out as the result and
    // the parameters are scalars.
    bool scalars = true;
    for (std::size_t k = 1; k < inputs.size(); ++k)
        scalars = scalars && inputs[k].size() == 1;
    const double* direct = scalars && inputs[0].size() == count && (inputs[0].flags() & py::array::c_style)
                               ? inputs[0].data() : nullptr;
    const TBroadcastReader<6> reader(inputs, shape);
    {
        py::gil_scoped_release released;
        ForEachPart(count, Threads(), [&](py::ssize_t begin, py::ssize_t end) {
            // A long run keeps the library's work per point prepared (its
            // anchors) across many points.
            constexpr py::ssize_t Run = 16384;
            std::vector<double> gathered;
            for (py::ssize_t start = begin; start < end;) {
                const std::array<double, 6> p = reader.At(start);
                const TDiodeParameters diode = Diode(p[1], p[2], p[3], p[4], p[5]);
                const double* values;
                py::ssize_t n;
                if (direct) {
                    values = direct + start;
                    n = end - start;
                } else {
                    gathered.assign(1, p[0]);
                    for (py::ssize_t i = start + 1; i < end && i - start < Run; ++i) {
                        const std::array<double, 6> q = reader.At(i);
                        if (!std::equal(p.begin() + 1, p.end(), q.begin() + 1))
                            break;
                        gathered.push_back(q[0]);
                    }
                    values = gathered.data();
                    n = static_cast<py::ssize_t>(gathered.size());
                }
                const auto size = static_cast<std::size_t>(n);
                try {
                    batch(diode, std::span<const double>(values, size), std::span<double>(out + start, size));
                } catch (const Exception&) {
                    // Once more one by one, so the message names the element.
                    for (py::ssize_t j = 0; j < n; ++j)
                        Checked(start + j, count, [&] {
                            batch(diode, std::span<const double>(values + j, 1), std::span<double>(out + start + j, 1));
                            return 0;
                        });
                    throw;
                }
                start += n;
            }
        });
    }
    return Result(output);
}

py::object IFromV(TDoubles V, TDoubles IL, TDoubles I0, TDoubles Rs, TDoubles Rsh, TDoubles a)
{
    return OverDiodeCurve({V, IL, I0, Rs, Rsh, a}, "voltage",
                          [](const TDiodeParameters& d, std::span<const double> v, std::span<double> i) {
                              ExactCurrents(d, v, i);
                          });
}

py::object VFromI(TDoubles I, TDoubles IL, TDoubles I0, TDoubles Rs, TDoubles Rsh, TDoubles a)
{
    return OverDiodeCurve({I, IL, I0, Rs, Rsh, a}, "current",
                          [](const TDiodeParameters& d, std::span<const double> i, std::span<double> v) {
                              ExactVoltages(d, i, v);
                          });
}

py::tuple Calcparams(TDoubles G, TDoubles Tc, TDoubles alphaSc, TDoubles aRef, TDoubles ILRef, TDoubles I0Ref,
                     TDoubles RshRef, TDoubles Rs, TDoubles adjust, TDoubles EgRef, TDoubles dEgdT)
{
    const auto outputs = Elementwise<11, 5>(
        {G, Tc, alphaSc, aRef, ILRef, I0Ref, RshRef, Rs, adjust, EgRef, dEgdT},
        {"effective_irradiance", "temp_cell", "alpha_sc", "a_ref", "I_L_ref", "I_o_ref", "R_sh_ref", "R_s",
         "Adjust", "EgRef", "dEgdT"},
        [](const std::array<double, 11>& p) {
            TModuleParameters module{};
            module.AlphaIsc = p[2];
            module.a_ref = p[3];
            module.IL_ref = p[4];
            module.I0_ref = p[5];
            module.Rsh_ref = p[6];
            module.Rs = p[7];
            module.Adjust = p[8];
            module.EgRef = p[9];
            module.dEgdT = p[10];
            const TDiodeParameters d = TranslateToCondition(module, {p[0], p[1]});
            return std::array<double, 5>{d.IL, d.I0, d.Rs, d.Rsh, d.a};
        });
    return FiveParameters(outputs);
}

py::tuple CalcparamsDesoto(TDoubles G, TDoubles Tc, TDoubles alphaSc, TDoubles aRef, TDoubles ILRef,
                           TDoubles I0Ref, TDoubles RshRef, TDoubles Rs, TDoubles EgRef, TDoubles dEgdT)
{
    return Calcparams(G, Tc, alphaSc, aRef, ILRef, I0Ref, RshRef, Rs, TDoubles(py::float_(0.0)), EgRef, dEgdT);
}

py::tuple CalcparamsPvsyst(TDoubles G, TDoubles Tc, TDoubles alphaSc, TDoubles gammaRef, TDoubles muGamma,
                           TDoubles ILRef, TDoubles I0Ref, TDoubles RshRef, TDoubles Rsh0, TDoubles Rs, TDoubles Ns,
                           TDoubles RshExp, TDoubles EgRef)
{
    const auto outputs = Elementwise<13, 5>(
        {G, Tc, alphaSc, gammaRef, muGamma, ILRef, I0Ref, RshRef, Rsh0, Rs, Ns, RshExp, EgRef},
        {"effective_irradiance", "temp_cell", "alpha_sc", "gamma_ref", "mu_gamma", "I_L_ref", "I_o_ref",
         "R_sh_ref", "R_sh_0", "R_s", "cells_in_series", "R_sh_exp", "EgRef"},
        [](const std::array<double, 13>& p) {
            TModuleParameters module{};
            module.Model = TModuleModel::Pvsyst;
            module.AlphaIsc = p[2];
            module.Pvsyst.GammaRef = p[3];
            module.Pvsyst.MuGamma = p[4];
            module.IL_ref = p[5];
            module.I0_ref = p[6];
            module.Rsh_ref = p[7];
            module.Pvsyst.RshZero = p[8];
            module.Rs = p[9];
            module.Ns = CellsInSeries(p[10]);
            module.Pvsyst.RshExp = p[11];
            module.EgRef = p[12];
            // a_ref is the PVsyst model's γ carried to the whole module.
            module.a_ref = module.Pvsyst.GammaRef * module.Ns * BoltzmannEV * ReferenceKelvin;
            const TDiodeParameters d = TranslateToCondition(module, {p[0], p[1]});
            return std::array<double, 5>{d.IL, d.I0, d.Rs, d.Rsh, d.a};
        });
    return FiveParameters(outputs);
}

py::dict FitDatasheetRows(TDoubles Vmp, TDoubles Imp, TDoubles Voc, TDoubles Isc, TDoubles alphaSc,
                          TDoubles betaVoc, TDoubles Ns, py::object gammaPmp, TDoubles EgRef, TDoubles dEgdT)
{
    const double notGiven = std::numeric_limits<double>::quiet_NaN();
    const TDoubles gamma = gammaPmp.is_none() ? TDoubles(py::float_(notGiven)) : TDoubles(gammaPmp);
    const std::array<TDoubles, 10> inputs{Vmp, Imp, Voc, Isc, alphaSc, betaVoc, Ns, gamma, EgRef, dEgdT};
    const std::array<const char*, 10> names{"v_mp",     "i_mp",      "v_oc", "i_sc",  "alpha_sc",
                                            "beta_voc", "cells_in_series", "gamma_pmp", "EgRef", "dEgdT"};
    const std::vector<py::ssize_t> shape = BroadcastShape(inputs, names);
    const TBroadcastReader<10> reader(inputs, shape);
    py::ssize_t count = 1;
    for (py::ssize_t size : shape)
        count *= size;
    std::vector<TDatasheetFit> fits(static_cast<std::size_t>(count));
    {
        py::gil_scoped_release released;
        ForEachPart(count, Threads(), [&](py::ssize_t first, py::ssize_t last) {
            for (py::ssize_t i = first; i < last; ++i) {
                const std::array<double, 10> p = reader.At(i);
                fits[static_cast<std::size_t>(i)] = Checked(i, count, [&] {
                    TDatasheet d;
                    d.Vmp = p[0];
                    d.Imp = p[1];
                    d.Voc = p[2];
                    d.Isc = p[3];
                    d.AlphaIsc = p[4];
                    d.BetaVoc = p[5];
                    d.Ns = CellsInSeries(p[6]);
                    d.GammaPmp = p[7];
                    d.Bandgap = TBandgap{p[8], p[9]};
                    return FitDatasheet(d);
                });
            }
        });
    }
    auto column = [&](auto value) {
        py::array_t<double> array(shape);
        double* data = array.mutable_data();
        for (py::ssize_t i = 0; i < count; ++i)
            data[i] = value(fits[static_cast<std::size_t>(i)]);
        return Result(array);
    };
    py::dict result;
    result["I_L_ref"] = column([](const TDatasheetFit& f) { return f.IL_ref; });
    result["I_o_ref"] = column([](const TDatasheetFit& f) { return f.I0_ref; });
    result["R_s"] = column([](const TDatasheetFit& f) { return f.Rs; });
    result["R_sh_ref"] = column([](const TDatasheetFit& f) { return f.Rsh_ref; });
    result["a_ref"] = column([](const TDatasheetFit& f) { return f.a_ref; });
    result["Adjust"] = column([](const TDatasheetFit& f) { return f.Adjust; });
    result["n"] = column([](const TDatasheetFit& f) { return f.n; });
    py::list warnings;
    for (const TDatasheetFit& fit : fits)
        warnings.append(py::cast(fit.Warnings));
    result["warnings"] = count == 1 && shape.empty() ? warnings[0] : py::object(warnings);
    return result;
}

// --- Fits of measured module curves.

// The six fitted quantities and their standard errors under the names the
// command line's columns use (IL, IL_se, ...).
void PutFitted(py::dict& into, const TModuleFitResult& fit)
{
    for (const TFittedRow& row : FittedRows(fit)) {
        into[py::str(std::string(row.Name))] = row.Value;
        into[py::str(std::string(row.Name) + "_se")] = row.StandardError;
    }
}

py::list WarningTexts(const std::vector<TFitWarning>& warnings)
{
    py::list texts;
    for (const TFitWarning& warning : warnings)
        texts.append(warning.Message);
    return texts;
}

// The field a fit's refusal is about, as the Python caller named it.
std::string FitField(const EFitError& failure)
{
    switch (failure.Problem) {
    case TFitProblem::BadTemperature: return "temp_cell";
    case TFitProblem::Other: return "cells_in_series";
    case TFitProblem::NotConverged: return "fit";
    default: return "voltage, current";
    }
}

// Throws ValueError, its message starting with where, unless column (named
// name) is one-dimensional with as many values as first has (rows).
void RequireColumn(const TDoubles& column, const std::string& name, py::ssize_t rows, const std::string& where,
                   const char* first)
{
    if (column.ndim() != 1)
        throw py::value_error(where + ": " + name + " must be one-dimensional, not of shape " +
                              std::string(py::str(column.attr("shape"))));
    if (column.size() != rows)
        throw py::value_error(where + ": " + name + " has " + std::to_string(column.size()) + " values where " +
                              first + " has " + std::to_string(rows));
}

py::dict FitOneCurve(TDoubles V, TDoubles I, double Ns, double Tc, py::object G)
{
    RequireColumn(V, "voltage", V.size(), "voltage, current", "voltage");
    RequireColumn(I, "current", V.size(), "voltage, current", "voltage");
    const TModuleFitConditions conditions{Checked(0, 1, [&] { return CellsInSeries(Ns); }), Tc,
                                          G.is_none() ? std::numeric_limits<double>::quiet_NaN() : G.cast<double>()};
    std::vector<TIVPoint> points(static_cast<std::size_t>(V.size()));
    for (py::ssize_t k = 0; k < V.size(); ++k)
        points[static_cast<std::size_t>(k)] = {V.at(k), I.at(k)};
    bool negated = false;
    TModuleFitResult fit;
    {
        py::gil_scoped_release released;
        try {
            negated = ToLoadConvention(points);
            fit = FitModuleCurve(points, conditions);
        } catch (const EFitError& failure) {
            throw py::value_error(FitField(failure) + ": " + failure.what());
        } catch (const Exception& failure) {
            throw py::value_error(failure.what());
        }
    }
    py::dict result;
    PutFitted(result, fit);
    result["rms"] = fit.ResidualRms;
    result["points"] = fit.Points;
    result["iterations"] = fit.Iterations;
    result["convention"] = negated ? "generator" : "load";
    result["warnings"] = WarningTexts(fit.Warnings);
    return result;
}

// A column of the frame, or nothing where it has none.
py::object Column(const py::object& frame, const char* name)
{
    if (py::hasattr(frame, "columns") ? py::bool_(frame.attr("columns").attr("__contains__")(name))
                                      : py::bool_(frame.attr("__contains__")(name)))
        return frame[py::str(name)];
    return py::none();
}

py::dict FitManyCurves(const py::object& frame, double Ns, py::object defaultTc)
{
    const int cells = Checked(0, 1, [&] { return CellsInSeries(Ns); });
    const py::object names = Column(frame, "curve");
    const py::object Vs = Column(frame, "V");
    const py::object Is = Column(frame, "I");
    if (names.is_none() || Vs.is_none() || Is.is_none())
        throw py::value_error("curves: the columns curve, V and I are needed (G and Tc may be given too)");
    const TDoubles V(Vs), I(Is);
    const py::object Gs = Column(frame, "G"), Tcs = Column(frame, "Tc");
    const std::optional<TDoubles> G = Gs.is_none() ? std::nullopt : std::optional<TDoubles>(TDoubles(Gs));
    const std::optional<TDoubles> Tc = Tcs.is_none() ? std::nullopt : std::optional<TDoubles>(TDoubles(Tcs));
    const py::ssize_t rows = V.size();
    const py::list nameList = py::list(names);
    RequireColumn(V, "column V", rows, "curves", "V");
    RequireColumn(I, "column I", rows, "curves", "V");
    if (G)
        RequireColumn(*G, "column G", rows, "curves", "V");
    if (Tc)
        RequireColumn(*Tc, "column Tc", rows, "curves", "V");
    if (static_cast<py::ssize_t>(py::len(nameList)) != rows)
        throw py::value_error("curves: column curve has " + std::to_string(py::len(nameList)) +
                              " values where V has " + std::to_string(rows));
    std::vector<std::string> curveNames;
    curveNames.reserve(static_cast<std::size_t>(rows));
    for (const py::handle name : nameList)
        curveNames.push_back(py::str(name));

    TCurveSetFitOptions options;
    options.Ns = cells;
    if (!defaultTc.is_none())
        options.DefaultTc = defaultTc.cast<double>();
    std::vector<TCurveRecord> curves;
    std::vector<TCurveSetFit> fits;
    {
        py::gil_scoped_release released;
        // The rows go through the file reader's grouping, so a curve set in
        // Python follows the rules of a file of curves: rows of one curve
        // together, one condition per curve, the sign rule per curve.
        // Messages count the rows from 1 as lines.
        const TCurveSetColumns columns{0, 1, 2, G ? std::optional<std::size_t>(3) : std::nullopt,
                                       Tc ? std::optional<std::size_t>(G ? 4 : 3) : std::nullopt,
                                       std::size_t{3} + (G ? 1 : 0) + (Tc ? 1 : 0)};
        TCurveGrouper grouper(columns, '.');
        std::vector<std::string> fields(columns.Count);
        for (py::ssize_t row = 0; row < rows; ++row) {
            fields[0] = curveNames[static_cast<std::size_t>(row)];
            fields[1] = ShortestText(V.at(row));
            fields[2] = ShortestText(I.at(row));
            if (G)
                fields[3] = ShortestText(G->at(row));
            if (Tc)
                fields[columns.Count - 1] = ShortestText(Tc->at(row));
            if (std::optional<TCurveRecord> ended = grouper.Add(fields, static_cast<std::uint64_t>(row + 1)))
                curves.push_back(std::move(*ended));
        }
        if (std::optional<TCurveRecord> last = grouper.Finish())
            curves.push_back(std::move(*last));
        fits.resize(curves.size());
        ForEachPart(
            static_cast<py::ssize_t>(curves.size()), Threads(),
            [&](py::ssize_t first, py::ssize_t last) {
                for (py::ssize_t k = first; k < last; ++k)
                    fits[static_cast<std::size_t>(k)] = FitCurveRecord(curves[static_cast<std::size_t>(k)], options);
            },
            1);
    }
    const std::size_t count = fits.size();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto column = [&](auto value) {
        py::array_t<double> array(static_cast<py::ssize_t>(count));
        double* data = array.mutable_data();
        for (std::size_t k = 0; k < count; ++k)
            data[k] = value(fits[k]);
        return array;
    };
    py::dict result;
    py::list curveColumn, warnings, errors;
    for (const TCurveSetFit& fit : fits) {
        curveColumn.append(fit.Name);
        warnings.append(fit.Module ? WarningTexts(fit.Module->Warnings) : py::list());
        errors.append(fit.Failure);
    }
    result["curve"] = curveColumn;
    result["G"] = column([](const TCurveSetFit& f) { return f.G; });
    result["Tc"] = column([](const TCurveSetFit& f) { return f.Tc; });
    for (std::size_t row = 0; row < 6; ++row) {
        const std::string name(FittedRows(TModuleFitResult{})[row].Name);
        result[py::str(name)] = column([&](const TCurveSetFit& f) {
            return f.Module ? FittedRows(*f.Module)[row].Value : nan;
        });
        result[py::str(name + "_se")] = column([&](const TCurveSetFit& f) {
            return f.Module ? FittedRows(*f.Module)[row].StandardError : nan;
        });
    }
    result["rms"] = column([&](const TCurveSetFit& f) { return f.Module ? f.Module->ResidualRms : nan; });
    py::array_t<long long> points(static_cast<py::ssize_t>(count));
    for (std::size_t k = 0; k < count; ++k)
        points.mutable_data()[k] = fits[k].Points;
    result["points"] = points;
    result["warnings"] = warnings;
    result["error"] = errors;
    return result;
}

py::object SolveArrayDescription(const py::object& description)
{
    const std::string text = py::str(py::module_::import("json").attr("dumps")(description));
    std::string json;
    {
        py::gil_scoped_release released;
        try {
            const TArrayDescription array = ReadArrayDescription(text, "description");
            json = ArrayResultJson(array, SolveArray(array));
        } catch (const Exception& failure) {
            throw py::value_error(failure.what());
        }
    }
    return py::module_::import("json").attr("loads")(json);
}

}  // namespace

PYBIND11_MODULE(oriselle, m)
{
    m.doc() = "The exact single-diode model of solar cells and modules on numpy arrays.\n\n"
              "Currents in A, voltages in V, resistances in ohm, nNsVth (the modified ideality\n"
              "n*Ns*k*Tc/q) in V, irradiance in W/m^2, temperatures in degrees C. Arguments\n"
              "broadcast as numpy broadcasts; every result is exact to the model's promise\n"
              "(a few units in the last place). A value outside the model raises ValueError\n"
              "naming the argument (and the element of an array).";
    m.attr("__version__") = ORISELLE_VERSION;

    m.def("singlediode", &Singlediode, py::arg("photocurrent"), py::arg("saturation_current"),
          py::arg("resistance_series"), py::arg("resistance_shunt"), py::arg("nNsVth"),
          "The figures of the single-diode equation\n"
          "I = IL - I0*(exp((V + I*Rs)/nNsVth) - 1) - (V + I*Rs)/Rsh.\n\n"
          "photocurrent IL (A, >= 0), saturation_current I0 (A, > 0), resistance_series Rs\n"
          "(ohm, >= 0), resistance_shunt Rsh (ohm, > 0, inf for none), nNsVth (V, > 0).\n"
          "Returns a dict of arrays: i_sc (A), v_oc (V), i_mp (A), v_mp (V), p_mp (W).");
    m.def("i_from_v", &IFromV, py::arg("voltage"), py::arg("photocurrent"), py::arg("saturation_current"),
          py::arg("resistance_series"), py::arg("resistance_shunt"), py::arg("nNsVth"),
          "The current (A, positive while delivering) at the terminal voltage (V) of the\n"
          "single-diode equation; the other arguments as for singlediode. Within a few\n"
          "units in the last place of max(|I|, i_sc); each result depends on its own\n"
          "inputs alone, however the arrays are sliced.");
    m.def("v_from_i", &VFromI, py::arg("current"), py::arg("photocurrent"), py::arg("saturation_current"),
          py::arg("resistance_series"), py::arg("resistance_shunt"), py::arg("nNsVth"),
          "The terminal voltage (V) at which the device carries the current (A, positive\n"
          "while delivering) by the single-diode equation; the other arguments as for\n"
          "singlediode. Within a few units in the last place of max(|V|, v_oc), each\n"
          "result from its own inputs alone. A current\n"
          "no voltage carries (at or beyond photocurrent + saturation_current without a\n"
          "shunt) or whose voltage leaves the double range raises ValueError naming current.");
    m.def("calcparams_desoto", &CalcparamsDesoto, py::arg("effective_irradiance"), py::arg("temp_cell"),
          py::arg("alpha_sc"), py::arg("a_ref"), py::arg("I_L_ref"), py::arg("I_o_ref"), py::arg("R_sh_ref"),
          py::arg("R_s"), py::arg("EgRef") = 1.121, py::arg("dEgdT") = -0.0002677,
          "The five single-diode parameters of a module at effective_irradiance (W/m^2) and\n"
          "temp_cell (C), translated from its reference parameters at 1000 W/m^2 and 25 C:\n"
          "alpha_sc (A/K), a_ref (V), I_L_ref (A), I_o_ref (A), R_sh_ref (ohm), R_s (ohm),\n"
          "EgRef (eV), dEgdT (1/K). Returns (photocurrent, saturation_current,\n"
          "resistance_series, resistance_shunt, nNsVth); resistance_shunt is inf in the dark.");
    m.def("calcparams_cec", &Calcparams, py::arg("effective_irradiance"), py::arg("temp_cell"),
          py::arg("alpha_sc"), py::arg("a_ref"), py::arg("I_L_ref"), py::arg("I_o_ref"), py::arg("R_sh_ref"),
          py::arg("R_s"), py::arg("Adjust"), py::arg("EgRef") = 1.121, py::arg("dEgdT") = -0.0002677,
          "calcparams_desoto with the adjustment Adjust (%) of alpha_sc:\n"
          "IL = G/1000*(I_L_ref + alpha_sc*(1 - Adjust/100)*(temp_cell - 25)).");
    m.def("calcparams_pvsyst", &CalcparamsPvsyst, py::arg("effective_irradiance"), py::arg("temp_cell"),
          py::arg("alpha_sc"), py::arg("gamma_ref"), py::arg("mu_gamma"), py::arg("I_L_ref"), py::arg("I_o_ref"),
          py::arg("R_sh_ref"), py::arg("R_sh_0"), py::arg("R_s"), py::arg("cells_in_series"),
          py::arg("R_sh_exp") = 5.5, py::arg("EgRef") = 1.121,
          "The five single-diode parameters of a module of the PVsyst model at\n"
          "effective_irradiance (W/m^2) and temp_cell (C): alpha_sc (A/K), gamma_ref and\n"
          "mu_gamma (1/K) the ideality per cell and its temperature coefficient, I_L_ref (A),\n"
          "I_o_ref (A), R_sh_ref and R_sh_0 (ohm, at 1000 W/m^2 and in the dark), R_s (ohm),\n"
          "cells_in_series, R_sh_exp, EgRef (eV). Returns (photocurrent, saturation_current,\n"
          "resistance_series, resistance_shunt, nNsVth), as the module mode translates them.");
    m.def("fit_datasheet", &FitDatasheetRows, py::arg("v_mp"), py::arg("i_mp"), py::arg("v_oc"), py::arg("i_sc"),
          py::arg("alpha_sc"), py::arg("beta_voc"), py::arg("cells_in_series"), py::arg("gamma_pmp") = py::none(),
          py::arg("EgRef") = 1.121, py::arg("dEgdT") = -0.0002677,
          "The module's reference parameters from its datasheet: v_mp (V), i_mp (A), v_oc (V),\n"
          "i_sc (A), alpha_sc (A/K), beta_voc (V/K), cells_in_series, and gamma_pmp (%/K) when\n"
          "given (then Adjust is fitted too). Returns a dict: I_L_ref, I_o_ref, R_s, R_sh_ref,\n"
          "a_ref, Adjust, n (ideality per cell) and warnings (a list of texts per row).");
    m.def("fit_curve", &FitOneCurve, py::arg("voltage"), py::arg("current"), py::arg("cells_in_series"),
          py::arg("temp_cell") = 25.0, py::arg("effective_irradiance") = py::none(),
          "Fits the single-diode model to one measured module curve: voltage (V) and\n"
          "current (A) as 1-D arrays, in either sign convention (when the current at the\n"
          "lowest voltage is positive the points are taken as delivering, the generator\n"
          "convention), cells_in_series, temp_cell (C) and effective_irradiance (W/m^2,\n"
          "carried along only). Returns a dict as the command line's fit: IL (A), I0 (A),\n"
          "Rs (ohm), Rsh (ohm, inf where the points show no shunt current), a (V, nNsVth at\n"
          "temp_cell), n (per cell), each with its standard error X_se (inf where the\n"
          "points do not determine it), rms (A), points, iterations, convention and\n"
          "warnings (a list of texts). A curve that cannot be fitted raises ValueError\n"
          "naming the field at fault.");
    m.def("fit_curves", &FitManyCurves, py::arg("curves"), py::arg("cells_in_series"), py::arg("temp_cell") = py::none(),
          "Fits many measured module curves, on all cores: curves is frame-like (a pandas\n"
          "DataFrame or a dict of columns) in long form with columns curve (any label; the\n"
          "rows of one curve stand together), V (V), I (A), and optionally G (W/m^2) and Tc\n"
          "(C), one condition per curve; temp_cell (C) stands for a missing Tc. Every\n"
          "curve follows the rules of a file of curves read by the command line. Returns a\n"
          "dict of columns, one row per curve, as the command line's output (pass it to\n"
          "pandas.DataFrame): curve, G, Tc, IL, IL_se, I0, I0_se, Rs, Rs_se, Rsh, Rsh_se,\n"
          "a, a_se, n, n_se, rms, points, warnings (lists of texts) and error (why the\n"
          "curve has no fit, rows counted from 1 as lines; empty when it has one). One\n"
          "curve's failure does not stop the others.");
    m.def("solve_array", &SolveArrayDescription, py::arg("description"),
          "Solves an array of cells under uneven sun from its description (a dict, as the\n"
          "command line's array description in JSON) and returns what the command line's\n"
          "JSON output holds, as a dict.");
}
