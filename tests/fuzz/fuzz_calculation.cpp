// The window's calculation on any bytes: up to seven lines are the texts of
// the seven input boxes (a box without a line keeps its start text), read,
// swept with the fast search while every point is plotted on a surface that
// keeps nothing, and the figures written as the window writes them. A
// calculation must end in figures, in EConvertError before the sweep from
// reading a text, or in EZeroDivide, EOverflow or EInvalidOp from reading,
// the sweep or the plot; nothing else, and never more evaluations than a
// plain scan's worst case.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/sweep.h"
#include "plot/calculation.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/null_surface.h"
#include "text/cell_texts.h"

// A plain scan's worst case: the run from the start current to the ceiling,
// then one evaluation for each later voltage.
constexpr std::uint64_t EvaluationLimit = 10600001 + SweepPointCount;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    TParameterTexts texts = StartParameterTexts();
    std::size_t start = 0;
    for (std::size_t box = 0; box < texts.size() && start <= input.size(); ++box) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        texts[box] = std::string(input.substr(start, end - start));
        start = end + 1;
    }

    TNullSurface surface;
    TCalculationOutcome outcome;
    try {
        outcome = TryCalculate(texts, '.', &surface, {}, TSearchMethod::Fast);
    } catch (...) {
        FuzzFailure("the calculation threw something outside the system's failures", input);
    }
    const TSweepStats& stats = outcome.Stats;
    if (outcome.Figures) {
        FormatCellFigures(*outcome.Figures, '.');
        Require(stats.Points == SweepPointCount, "figures without all points", input);
    } else {
        const std::string& failure = outcome.Failure->Class;
        // A refused text stops the calculation before the sweep starts.
        if (failure == "EConvertError")
            Require(stats.Evaluations == 0 && stats.Points == 0, "a text refused after the sweep began", input);
        else
            Require(failure == "EZeroDivide" || failure == "EOverflow" || failure == "EInvalidOp",
                    "the calculation failed with neither a refused text nor an arithmetic failure", input);
    }
    Require(stats.Evaluations <= EvaluationLimit, "more evaluations than a plain scan's worst case", input);
    return 0;
}
