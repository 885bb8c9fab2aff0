// Speed of the lab window's recalculation, which runs at every key typed in
// a parameter box: the exact figures, the 1001-point exact curve and the
// classic scan, first without the widgets, then the whole window redrawing
// its chart. Read the parts against the whole within one run; a frame at
// 60 Hz is 16 ms. Then measured curves of 10^4, 10^5 and 10^6 points:
// loading, fitting, and the window loading and drawing them (thinned);
// last the window's fit on its worker thread with the event loop's timer
// ticks counted while it runs (a frozen window would count none).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/exact.h"
#include "lab/cell_page.h"
#include "lab/chart_view.h"
#include "lab/lab_files.h"
#include "lab/lab_model.h"
#include "lab/lab_window.h"
#include "plot/calculation.h"
#include "text/number_text.h"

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
    const std::vector<double> V = ExactCurveVoltages(cell, ExactFigures(cell));
    std::vector<double> I(V.size());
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

// Shows a window at the size the benchmarks measure it at, laid out.
void ShowAtBenchSize(QWidget& window)
{
    window.resize(1180, 720);
    window.show();
    QApplication::processEvents();
}

// The whole window: one box changes, the window recalculates, and the chart
// view is rendered into a pixmap as a repaint would.
void BM_WindowKeystrokeAndRedraw(benchmark::State& state)
{
    TLabWindow window(CellOf(state));
    ShowAtBenchSize(window);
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

// A measured curve of a real size: the exact curve of a cell with a little
// deterministic noise, written once per size to a temporary file.
const QString& MeasuredFile(std::int64_t count)
{
    static std::map<std::int64_t, QString> files;
    static QTemporaryDir folder;
    auto& path = files[count];
    if (path.isEmpty()) {
        const TCellParameters cell{4, 1e-10, 0.020, 1, 1000, 1.5, 310};
        const double end = *ExactFigures(cell).Voc * 1.05;
        std::vector<double> V(static_cast<std::size_t>(count)), I(V.size());
        for (std::size_t k = 0; k < V.size(); ++k)
            V[k] = end * static_cast<double>(k) / static_cast<double>(count - 1);
        ExactCurve(cell, V, I);
        std::string csv = "V,I\n";
        for (std::size_t k = 0; k < V.size(); ++k)
            csv += RoundTripText(V[k]) + "," + RoundTripText(I[k] * (1 + 1e-3 * std::sin(static_cast<double>(k)))) + "\n";
        path = folder.filePath(QString("curve-%1.csv").arg(count));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(csv.data(), static_cast<qint64>(csv.size()));
    }
    return path;
}

void SetPointsLabel(benchmark::State& state)
{
    state.SetLabel(std::to_string(state.range(0)) + " points");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Reading and checking the file, as the window does on Ctrl+O.
void BM_LoadMeasuredFile(benchmark::State& state)
{
    const QString& path = MeasuredFile(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadMeasuredFile(path));
    SetPointsLabel(state);
}

// The fit of every point, as on Ctrl+F.
void BM_FitMeasured(benchmark::State& state)
{
    const TMeasuredCurve curve = LoadMeasuredFile(MeasuredFile(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FitCurve(curve.Points, TFitConditions{4, 310}));
    SetPointsLabel(state);
}

// The whole window: the file loaded, its thinned points drawn and the
// chart rendered into a pixmap as a repaint would.
void BM_WindowLoadAndDraw(benchmark::State& state)
{
    const QString& path = MeasuredFile(state.range(0));
    TLabWindow window;
    ShowAtBenchSize(window);
    auto* chartView = window.findChild<TLabChartView*>("ChartView");
    for (auto _ : state) {
        window.CellPage()->LoadCurveFile(path);
        benchmark::DoNotOptimize(chartView->grab());
    }
    SetPointsLabel(state);
}

// The window's fit, Ctrl+F: started on the worker, the window's event loop
// running meanwhile. A 10 ms timer counts the ticks that arrive during the
// fit; longest_gap_ms is the longest the loop went without one (the
// window's worst pause). Wall time, as the user waits it.
void BM_WindowFitResponsive(benchmark::State& state)
{
    const QString& path = MeasuredFile(state.range(0));
    TLabWindow window;
    ShowAtBenchSize(window);
    TCellPage* page = window.CellPage();
    page->LoadCurveFile(path);
    auto* sBox = window.findChild<QLineEdit*>("BoxS");
    auto* tBox = window.findChild<QLineEdit*>("BoxT");
    double ticks = 0, gap = 0;
    for (auto _ : state) {
        sBox->setText("4");
        tBox->setText("310");
        QEventLoop loop;
        QObject::connect(page, &TCellPage::FitFinished, &loop, &QEventLoop::quit);
        QTimer timer;
        QElapsedTimer sinceTick;
        int count = 0;
        qint64 longest = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++count;
            longest = std::max(longest, sinceTick.restart());
        });
        timer.start(10);
        sinceTick.start();
        page->FitMeasured();
        loop.exec();
        longest = std::max(longest, sinceTick.elapsed());
        ticks += count;
        gap = std::max(gap, static_cast<double>(longest));
    }
    state.counters["ticks_during_fit"] = ticks / static_cast<double>(state.iterations());
    state.counters["longest_gap_ms"] = gap;
    SetPointsLabel(state);
}

// How long a fit goes on once stopped (a window closed, an input changed):
// the fit runs on a thread, is stopped after the given milliseconds, and
// the time from the stop to its end is the delay a program ending then
// waits. Wall time, stop_to_end_ms.
void BM_FitStopDelay(benchmark::State& state)
{
    const TMeasuredCurve curve = LoadMeasuredFile(MeasuredFile(1'000'000));
    TParameterTexts texts = StartParameterTexts();
    texts[0] = "4";
    texts[6] = "310";
    double worst = 0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread fit([&] { benchmark::DoNotOptimize(FitFromTexts(texts, '.', curve.Points, &stop)); });
        std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
        const auto stopped = std::chrono::steady_clock::now();
        stop = true;
        fit.join();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stopped).count());
    }
    state.counters["stop_to_end_ms"] = worst;
    state.SetLabel("1000000 points, stopped after " + std::to_string(state.range(0)) + " ms");
}

BENCHMARK(BM_ExactFigures)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExactCurve1001)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanTryCalculate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecalculateLab)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowKeystrokeAndRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMeasuredFile)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitMeasured)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowLoadAndDraw)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowFitResponsive)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FitStopDelay)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
