// The lab window's calculation without the widgets: the seven parameter
// texts to the exact curve and figures, the classic scan's outcome beside
// them, and what is wrong with each box. Plain C++ (no Qt), so the window
// only shows what this returns and the tests and the benchmark run it alone.
#pragma once

#include <array>
#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/exact.h"
#include "core/sweep.h"
#include "fit/fit.h"
#include "plot/calculation.h"
#include "report/exact_curve.h"
#include "text/cell_texts.h"

// What is wrong with one parameter box. The window words each kind itself;
// Detail carries the failing layer's own message.
enum class TBoxProblem {
    None,
    NotANumber,        // ParseNumber cannot read the text
    TooLarge,          // the value is beyond the double range
    MustBePositive,    // the exact model needs a value above 0
    MustBeNonNegative, // the exact model needs 0 or more
    OutsideModel,      // a derived quantity leaves the double range
};

struct TBoxStatus {
    TBoxProblem Problem = TBoxProblem::None;
    std::string Detail;
};

// One recalculation. Parameters, Exact and the curve have values only when
// every box is good and the exact model succeeded; the scan is run only then.
struct TLabCalculation {
    std::array<TBoxStatus, 7> Boxes;           // in ParameterNames order
    std::optional<TCellParameters> Parameters; // as read from the boxes
    std::optional<TCellFigures> Exact;         // the exact model's nine figures
    // A failure of the exact model that no single box is to blame for (the
    // current overflowing the double range), as "Class: message".
    std::optional<std::string> ModelFailure;
    // A figure the inputs make impossible (EfficiencyWarning): computed and
    // shown, with the input at fault named.
    std::optional<TFigureWarning> Warning;
    std::vector<double> V; // V, the exact curve's voltages (ExactCurveVoltages)
    std::vector<double> I; // A, model convention: negative while delivering
    std::optional<TCalculationOutcome> Scan;   // the classic calculation

    bool Good() const { return Exact.has_value(); }
};

// Reads the texts with ParseNumber and this decimal separator, checks them
// against the exact model, then computes the exact figures, the curve at
// ExactCurveVoltages (as oriselle-cli --voltages auto) and the classic scan. Throws nothing
// but std::bad_alloc: every failure of the system's family is reported in
// the result.
TLabCalculation RecalculateLab(const TParameterTexts& texts, char separator);

// The current at voltage v on a curve with increasing voltages, linearly
// interpolated; no value outside the curve. A.
std::optional<double> CurrentAt(const std::vector<double>& V, const std::vector<double>& I, double v);

// A fit of measured points for the S and T in the boxes.
struct TLabFit {
    std::optional<TFitResult> Result;
    // The box whose text the fit cannot use (S or T, in ParameterNames
    // order), when one is bad; the fit is not tried then.
    std::optional<std::size_t> BadBox;
    // Why the fit failed, as the fit says it, and its kind for the window.
    std::optional<std::string> Failure;
    TFitProblem Problem = TFitProblem::Other;
    long long Count = 0;
    // The fit was stopped through its stop flag: no result, no failure.
    bool Stopped = false;
};

// Reads S and T from the texts (each a number above 0) and fits the points
// (load convention) for them; stop, when given, ends the fit early
// (TFitOptions::Stop). Throws nothing but std::bad_alloc: a bad box, a
// failed or a stopped fit is reported in the result. Reads nothing but its
// arguments, so it may run on another thread with copies of them.
TLabFit FitFromTexts(const TParameterTexts& texts, char separator, std::span<const TIVPoint> points,
                     const std::atomic<bool>* stop = nullptr);

// Whether the fit was made for, or produced, exactly these seven
// parameters, so that figures and fitted values describe one cell.
bool FitDescribes(const TFitResult& fit, const TCellParameters& parameters);
