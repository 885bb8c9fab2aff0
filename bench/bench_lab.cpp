// Speed of the lab window's recalculation, which runs at every key typed in
// a parameter box: the exact figures, the 1001-point exact curve and the
// classic scan, first without the widgets, then the whole window redrawing
// its chart. Read the parts against the whole within one run; a frame at
// 60 Hz is 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>

#include <vector>

#include "core/exact.h"
#include "lab/chart_view.h"
#include "lab/lab_model.h"
#include "lab/lab_window.h"
#include "plot/calculation.h"

namespace {

const TParameterTexts StartCell = StartParameterTexts();
const TParameterTexts RealCell{"100", "1e-12", "0.035", "0.005", "100", "1.2", "298"};

const TParameterTexts& CellOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? StartCell : RealCell;
}

void SetLabel(benchmark::State& state)
{
    state.SetLabel(state.range(0) == 0 ? "start values" : "real cell");
}

void BM_ExactFigures(benchmark::State& state)
{
    const TCellParameters cell = ParseCellParameters(CellOf(state), '.');
    for (auto _ : state)
        benchmark::DoNotOptimize(ExactFigures(cell));
    SetLabel(state);
}

void BM_ExactCurve1001(benchmark::State& state)
{
    const TCellParameters cell = ParseCellParameters(CellOf(state), '.');
    const double end = *ExactFigures(cell).Voc * (1 + LabCurveOvershoot);
    std::vector<double> V(LabCurvePoints), I(LabCurvePoints);
    for (std::size_t k = 0; k < V.size(); ++k)
        V[k] = end * static_cast<double>(k) / (LabCurvePoints - 1);
    for (auto _ : state) {
        ExactCurve(cell, V, I);
        benchmark::DoNotOptimize(I.data());
    }
    SetLabel(state);
}

void BM_ScanTryCalculate(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TryCalculate(CellOf(state), '.'));
    SetLabel(state);
}

void BM_RecalculateLab(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RecalculateLab(CellOf(state), '.'));
    SetLabel(state);
}

// The whole window: one box changes, the window recalculates, and the chart
// view is rendered into a pixmap as a repaint would.
void BM_WindowKeystrokeAndRedraw(benchmark::State& state)
{
    TLabWindow window(CellOf(state));
    window.resize(1180, 720);
    window.show();
    QApplication::processEvents();
    auto* rsBox = window.findChild<QLineEdit*>("BoxRs");
    auto* chartView = window.findChild<TLabChartView*>("ChartView");
    const QString rs[] = {rsBox->text(), rsBox->text() + "1"};
    int turn = 0;
    for (auto _ : state) {
        rsBox->setText(rs[turn ^= 1]);
        benchmark::DoNotOptimize(chartView->grab());
    }
    SetLabel(state);
}

BENCHMARK(BM_ExactFigures)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExactCurve1001)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanTryCalculate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecalculateLab)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowKeystrokeAndRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
