// The parameter path of a calculation on any bytes: up to seven lines are
// the texts of the seven input boxes (a box without a line keeps its start
// text), read with ParseNumber, swept with the fast search while every point
// is plotted on a surface that keeps nothing, and the figures written as the
// window writes them. A calculation must end in figures, in EConvertError or
// EOverflow from reading a text, or in EZeroDivide, EOverflow or EInvalidOp
// from the sweep and the plot; nothing else, and never more evaluations than
// a plain scan's worst case.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/sweep.h"
#include "plot/iv_plot.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/robustness/null_surface.h"
#include "text/cell_texts.h"

// A plain scan's worst case: the run from the start current to the ceiling,
// then one evaluation for each later voltage.
constexpr std::uint64_t EvaluationLimit = 10600001 + SweepPointCount;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::array<std::string, 7> texts;
    std::copy(StartTexts.begin(), StartTexts.end(), texts.begin());
    std::size_t start = 0;
    for (std::size_t box = 0; box < texts.size() && start <= input.size(); ++box) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        texts[box] = std::string(input.substr(start, end - start));
        start = end + 1;
    }

    TCellParameters p;
    try {
        p = ParseCellParameters(texts, '.');
    } catch (const EConvertError&) {
        return 0;
    } catch (const EOverflow&) {
        return 0;
    } catch (...) {
        FuzzFailure("reading a text threw neither EConvertError nor EOverflow", input);
    }

    TNullSurface surface;
    const TPlotGeometry geometry = DrawPlotFrame(surface, 300, 300);
    TSweepStats stats;
    try {
        FormatCellFigures(RunSweep(p, MakePlotSink(surface, geometry), &stats, TSearchMethod::Fast), '.');
        Require(stats.Points == SweepPointCount, "figures without all points", input);
    } catch (const EZeroDivide&) {
    } catch (const EOverflow&) {
    } catch (const EInvalidOp&) {
    } catch (...) {
        FuzzFailure("the calculation threw something other than an arithmetic failure", input);
    }
    Require(stats.Evaluations <= EvaluationLimit, "more evaluations than a plain scan's worst case", input);
    return 0;
}
