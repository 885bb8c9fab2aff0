#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QMenuBar>
#include <QTabWidget>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMimeData>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTranslator>
#include <QUrl>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <memory>

#include "core/errors.h"
#include "core/exact.h"
#include "lab/chart_view.h"
#include "lab/cell_page.h"
#include "lab/chart_ranges.h"
#include "lab/lab_files.h"
#include "lab/lab_texts.h"
#include "lab/lab_window.h"
#include "fit/measured_curve.h"
#include "tests/lab/lab_fixtures.h"
#include "text/number_text.h"
#include "desktop/decimal_separator.h"
#include "tests/support/failure_recorder.h"

namespace {

class LabWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No result depends on the machine's language.
        PreviousSource = SetDecimalSymbolSource([] { return QString("."); });
        Window = std::make_unique<TLabWindow>();
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    }
    void TearDown() override
    {
        Window.reset();
        SetDecimalSymbolSource(PreviousSource);
    }

    TCellPage* Page() const { return Window->CellPage(); }

    // The page's widget or action of this objectName.
    template <class T>
    T* Find(const QString& name) const
    {
        T* found = Window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QLineEdit* Box(std::size_t i) const { return Find<QLineEdit>("Box" + Name(i)); }
    QLabel* BoxMessage(std::size_t i) const { return Find<QLabel>("Message" + Name(i)); }
    QLabel* Label(const QString& name) const { return Find<QLabel>(name); }
    QLabel* Figure(const char* column, std::size_t i) const
    {
        return Label(column + QString::fromUtf8(FigureNames[i].data(), static_cast<qsizetype>(FigureNames[i].size())));
    }
    // The cell page's chart; every page has one of its own.
    TLabChartView* ChartView() const
    {
        auto* view = Page()->findChild<TLabChartView*>("ChartView");
        EXPECT_NE(view, nullptr);
        return view;
    }
    // The chart's series of this objectName; the first where pins share one.
    template <class T = QXYSeries>
    T* Series(const QString& name) const
    {
        for (QAbstractSeries* series : ChartView()->chart()->series())
            if (series->objectName() == name)
                return qobject_cast<T*>(series);
        ADD_FAILURE() << "no series " << name.toStdString();
        return nullptr;
    }
    QList<QXYSeries*> Pins() const
    {
        QList<QXYSeries*> pins;
        for (QAbstractSeries* series : ChartView()->chart()->series())
            if (series->objectName() == "PinnedSeries")
                pins.append(qobject_cast<QXYSeries*>(series));
        return pins;
    }
    QValueAxis* Axis(const QString& name) const
    {
        for (QAbstractAxis* axis : ChartView()->chart()->axes())
            if (axis->objectName() == name)
                return qobject_cast<QValueAxis*>(axis);
        ADD_FAILURE() << "no axis " << name.toStdString();
        return nullptr;
    }
    static QString Name(std::size_t i)
    {
        return QString::fromUtf8(ParameterNames[i].data(), static_cast<qsizetype>(ParameterNames[i].size()));
    }

    // Replaces a box's text by typing, as a user would.
    void Type(std::size_t box, const QString& text)
    {
        Box(box)->setFocus();
        Box(box)->selectAll();
        QTest::keyClick(Box(box), Qt::Key_Delete);
        QTest::keyClicks(Box(box), text);
    }

    // Runs start (a key, a click, a call) and waits for the fit it starts
    // to end: whether it fitted, or nothing when no fit ended.
    template <class F>
    std::optional<bool> FitEnds(F start)
    {
        QSignalSpy ended(Page(), &TCellPage::FitFinished);
        start();
        if (ended.isEmpty() && !ended.wait(300'000))
            return std::nullopt;
        return ended.first().first().toBool();
    }

    void SetTexts(const TParameterTexts& texts)
    {
        for (std::size_t i = 0; i < texts.size(); ++i)
            Box(i)->setText(QString::fromStdString(texts[i]));
    }

    // Writes content to a file in the test's folder and returns its path.
    QString WriteFile(const QString& name, const std::string& content)
    {
        const QString path = Folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
        return path;
    }

    void Drop(const QString& path)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // As a drag does it: the drop goes where the entering drag was accepted.
        QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Page(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Page(), &drop);
    }

    QTemporaryDir Folder;
    std::unique_ptr<TLabWindow> Window;
    TDecimalSymbolSource PreviousSource;
};

TEST_F(LabWindowTest, StartsWithTheClassicTextsTheFocusInTheFirstBoxAndACurve)
{
    EXPECT_EQ(Window->windowTitle(), "Oriselle Lab");
    for (std::size_t i = 0; i < ParameterNames.size(); ++i) {
        EXPECT_EQ(Box(i)->text(), StartTexts[i]);
        EXPECT_EQ(Box(i)->maxLength(), INT_MAX);
    }
    EXPECT_EQ(QApplication::focusWidget(), Box(0));
    EXPECT_EQ(Series("IvSeries")->count(), 1001);
    EXPECT_EQ(Series("PvSeries")->count(), 1001);
    // Generator convention on the chart: the short-circuit current is positive.
    EXPECT_GT(Series("IvSeries")->at(0).y(), 0.0);
    EXPECT_EQ(Series("IscMarker")->count(), 1);
    EXPECT_EQ(Series("VocMarker")->count(), 1);
    EXPECT_EQ(Series("MppMarker")->count(), 1);
    for (std::size_t i = 0; i < FigureNames.size(); ++i)
        EXPECT_FALSE(Figure("Exact", i)->text().isEmpty()) << i;
    EXPECT_FALSE(Figure("Scan", 0)->text().isEmpty());
    EXPECT_TRUE(Label("ScanMessage")->isHidden());
}

TEST_F(LabWindowTest, TypingRecalculatesAtEveryKey)
{
    const double iscBefore = Page()->Shown().Exact->Isc;
    Type(2, "2");
    EXPECT_EQ(Page()->Shown().Parameters->Jph, 2.0);
    Type(2, "20e-3");
    EXPECT_EQ(Page()->Shown().Parameters->Jph, 0.02);
    EXPECT_NEAR(Page()->Shown().Exact->Isc, 2 * iscBefore, 1e-9);
    EXPECT_EQ(Series("IvSeries")->at(0).y(), Page()->Shown().Exact->Isc);
}

TEST_F(LabWindowTest, ABadTextMarksItsBoxAndKeepsTheLastGoodCurve)
{
    Type(4, "5");
    QTest::keyClick(Box(4), Qt::Key_Return);
    const QList<QPointF> before = Series("IvSeries")->points();
    const QString exactBefore = Figure("Exact", 0)->text();
    QTest::keyClicks(Box(4), "x");
    EXPECT_TRUE(Box(4)->property("invalid").toBool());
    EXPECT_FALSE(BoxMessage(4)->text().isEmpty());
    EXPECT_EQ(Series("IvSeries")->points(), before);
    EXPECT_EQ(Figure("Exact", 0)->text(), exactBefore);
    for (std::size_t i : {0, 1, 2, 3, 5, 6})
        EXPECT_TRUE(BoxMessage(i)->text().isEmpty()) << i;

    Type(4, "-5");
    EXPECT_TRUE(Box(4)->property("invalid").toBool());
    EXPECT_EQ(BoxMessage(4)->text(), "must be greater than 0");

    Type(4, "5000");
    EXPECT_FALSE(Box(4)->property("invalid").toBool());
    EXPECT_TRUE(BoxMessage(4)->text().isEmpty());
    EXPECT_NE(Series("IvSeries")->points(), before);
}

TEST_F(LabWindowTest, ATextRefusedWhileTypedShowsTheCurveOfBeforeTheTyping)
{
    // "1x" passes through "1", a good text, on its way: once refused it
    // must not leave the curve of "1" beside its message.
    Type(4, "5");
    QTest::keyClick(Box(4), Qt::Key_Return);
    const QList<QPointF> before = Series("IvSeries")->points();
    const QString pmaxBefore = Figure("Exact", 2)->text();
    Type(4, "1");
    EXPECT_EQ(Page()->Shown().Parameters->Rsh, 1.0);
    QTest::keyClicks(Box(4), "x");
    EXPECT_TRUE(Box(4)->property("invalid").toBool());
    EXPECT_EQ(Page()->Shown().Parameters->Rsh, 5.0);
    EXPECT_EQ(Series("IvSeries")->points(), before);
    EXPECT_EQ(Figure("Exact", 2)->text(), pmaxBefore);
    // A good text applies; ended with Return, it is what a later refused
    // text falls back to.
    QTest::keyClick(Box(4), Qt::Key_Backspace);
    EXPECT_EQ(Page()->Shown().Parameters->Rsh, 1.0);
    QTest::keyClick(Box(4), Qt::Key_Return);
    QTest::keyClicks(Box(4), "x");
    EXPECT_EQ(Page()->Shown().Parameters->Rsh, 1.0);
}

TEST_F(LabWindowTest, RealCellShowsTheScansFailureBesideTheExactFigures)
{
    SetTexts(lab_test::RealCellTexts());
    ASSERT_TRUE(Page()->Shown().Good());
    EXPECT_FALSE(Label("ScanMessage")->isHidden());
    const std::string message = Page()->Shown().Scan->Failure->Message;
    EXPECT_TRUE(Label("ScanMessage")->text().contains(QString::fromStdString(message)));
    EXPECT_TRUE(Figure("Exact", 0)->text().startsWith("3.49"));
    EXPECT_EQ(Figure("Scan", 0)->text(), "\u2014");
}

// An efficiency above 100 % is computed, drawn and warned about, naming the
// box at fault; the warning goes when the cell is possible again.
TEST_F(LabWindowTest, AnImpossibleEfficiencyIsWarnedAboutNamingTheBox)
{
    const struct {
        std::size_t box;
        const char* text;
        const char* named;
    } cases[] = {{1, "1e-300", "Jo"}, {2, "5", "Jph"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetTexts(lab_test::RealCellTexts());
        EXPECT_TRUE(Label("WarningMessage")->isHidden());
        Type(c.box, c.text);
        ASSERT_TRUE(Page()->Shown().Good());
        EXPECT_GT(Page()->Shown().Exact->Efficiency, 100);
        EXPECT_FALSE(Label("WarningMessage")->isHidden());
        EXPECT_TRUE(Label("WarningMessage")->text().contains(c.named)) << Label("WarningMessage")->text().toStdString();
        EXPECT_TRUE(Label("WarningMessage")->toolTip().contains(c.named));
        EXPECT_FALSE(Box(c.box)->property("invalid").toBool());
    }
    SetTexts(lab_test::RealCellTexts());
    EXPECT_TRUE(Label("WarningMessage")->isHidden());
}

TEST_F(LabWindowTest, RegionalDecimalCommaReadsTheBoxes)
{
    SetDecimalSymbolSource([] { return QString(","); });
    QEvent change(QEvent::LocaleChange);
    QApplication::sendEvent(Window.get(), &change);
    EXPECT_TRUE(Box(0)->property("invalid").toBool()) << "0.5 is not a number with a decimal comma";
    Type(0, "0,25");
    EXPECT_FALSE(Box(0)->property("invalid").toBool());
    EXPECT_EQ(Page()->Shown().Parameters->S, 0.25);
    EXPECT_TRUE(Figure("Exact", 0)->text().contains(','));
}

TEST_F(LabWindowTest, CopyFiguresShortcutLeavesCtrlCToTheBoxes)
{
    QTest::keyClick(Window.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QString figures = QApplication::clipboard()->text();
    EXPECT_TRUE(figures.startsWith("Isc\t" + QString::fromStdString(RoundTripText(Page()->Shown().Exact->Isc)) +
                                   "\tA\n"));
    EXPECT_EQ(figures.count('\n'), 9);

    Box(3)->setFocus();
    Box(3)->selectAll();
    QTest::keyClick(Box(3), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), StartTexts[3]);
}

TEST_F(LabWindowTest, PinsKeepGreyReferencesUntilCleared)
{
    Find<QPushButton>("PinButton")->click();
    Type(6, "350");
    QTest::keyClick(Window.get(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(Pins().size(), 2);
    EXPECT_NE(Pins()[0]->points(), Pins()[1]->points());
    EXPECT_EQ(Pins()[1]->points(), Series("IvSeries")->points());
    EXPECT_EQ(Pins()[0]->pen().color(), QColor(150, 150, 150));
    const auto seriesBefore = ChartView()->chart()->series().size();
    Find<QPushButton>("ClearPinsButton")->click();
    EXPECT_TRUE(Pins().empty());
    EXPECT_EQ(ChartView()->chart()->series().size(), seriesBefore - 2);
}

TEST_F(LabWindowTest, DroppedFileInGeneratorConventionIsDrawnAndFittedWithCtrlF)
{
    const TCellParameters cell = lab_test::MeasuredCell;
    const double end = *ExactFigures(cell).Voc * 1.1;
    const QString path = WriteFile("cell.csv", lab_test::CsvOf(lab_test::ExactPoints(cell, end, 120), true));
    SetTexts({"4", "1e-9", "0.01", "2", "500", "1", "310"});
    Drop(path);
    ASSERT_TRUE(Page()->Measured().has_value()) << Label("FileMessage")->text().toStdString();
    EXPECT_TRUE(Page()->Measured()->Negated);
    EXPECT_TRUE(Series("MeasuredSeries")->isVisible());
    EXPECT_EQ(Series("MeasuredSeries")->count(), 120);
    // Drawn in the chart's generator convention, like the model curve.
    EXPECT_GT(Series("MeasuredSeries")->at(0).y(), 0.0);

    ASSERT_EQ(FitEnds([&] { QTest::keyClick(Window.get(), Qt::Key_F, Qt::ControlModifier); }), true)
        << Label("FitMessage")->text().toStdString();
    ASSERT_TRUE(Page()->LastFit().has_value());
    const std::array<TFittedRow, 5> fitted = FittedRows(*Page()->LastFit());
    EXPECT_EQ(Box(1)->text().toStdString(), fitted[0].Text);
    EXPECT_EQ(Box(5)->text().toStdString(), fitted[4].Text);
    const TCellParameters& shown = *Page()->Shown().Parameters;
    EXPECT_NEAR(shown.Jo / cell.Jo, 1, 1e-3);
    EXPECT_NEAR(shown.Jph / cell.Jph, 1, 1e-6);
    EXPECT_NEAR(shown.Rs / cell.Rs, 1, 1e-3);
    EXPECT_NEAR(shown.Rsh / cell.Rsh, 1, 1e-3);
    EXPECT_NEAR(shown.n / cell.n, 1, 1e-4);
    EXPECT_TRUE(Label("FitMessage")->text().contains("RMS"));
    EXPECT_TRUE(Label("FitMessage")->text().contains("±"));

    // After a fit the copied figures carry the five fitted parameters too.
    Find<QAction>("CopyFiguresAction")->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().contains("\nJo\t" + QString::fromStdString(fitted[0].Text) + "\tA/cm²\n"));
    // Each fitted text fits its box whole, exponent included.
    for (const TFittedRow& row : fitted)
        EXPECT_LT(Box(row.Box)->fontMetrics().horizontalAdvance(Box(row.Box)->text()), Box(row.Box)->width() - 8)
            << Box(row.Box)->text().toStdString();
    // After an edit the figures are another cell's: the fitted values go.
    Type(3, "3");
    Find<QAction>("CopyFiguresAction")->trigger();
    EXPECT_FALSE(QApplication::clipboard()->text().contains("\nJo\t"));
}

TEST_F(LabWindowTest, FileErrorsAreShownWithTheirLineAndChangeNothing)
{
    Drop(WriteFile("bad.csv", "V,I\n0,-0.005\n0.1,oops\n"));
    EXPECT_FALSE(Page()->Measured().has_value());
    EXPECT_TRUE(Label("FileMessage")->text().contains("line 3"));
    EXPECT_TRUE(Label("FileMessage")->text().contains("oops"));
    EXPECT_FALSE(Page()->LoadCurveFile(Folder.filePath("missing.csv")));
    EXPECT_TRUE(Label("FileMessage")->text().contains("missing.csv"));
    EXPECT_FALSE(Page()->FitMeasured());
    EXPECT_FALSE(Label("FitMessage")->text().isEmpty());
}

TEST_F(LabWindowTest, AFitThatFailsSaysSoAndLeavesTheBoxes)
{
    // Fewer points than a fit accepts.
    ASSERT_TRUE(Page()->LoadCurveFile(WriteFile("short.csv", "V,I\n0,-0.005\n0.3,-0.0049\n0.6,0.001\n")));
    EXPECT_EQ(FitEnds([&] { Page()->FitMeasured(); }), false);
    EXPECT_EQ(Label("FitMessage")->text(), "The fit fails: a fit needs at least 10 points; the curve has 3");
    EXPECT_TRUE(Find<QPushButton>("FitButton")->isEnabled());
    for (std::size_t i = 0; i < ParameterNames.size(); ++i)
        EXPECT_EQ(Box(i)->text(), StartTexts[i]);
}

TEST_F(LabWindowTest, AFitRunsBesideTheWindowAndAChangedInputStopsIt)
{
    const TCellParameters cell = lab_test::MeasuredCell;
    const auto points = lab_test::ExactPoints(cell, *ExactFigures(cell).Voc * 1.1, 120);
    const QString first = WriteFile("first.csv", lab_test::CsvOf(points, false));
    const QString second = WriteFile("second.csv", lab_test::CsvOf(points, true));
    const TParameterTexts start{"4", "1e-9", "0.01", "2", "500", "1", "310"};
    // What happens while the fit runs: the inputs it read change, or a
    // newer fit is asked for. The texts the boxes hold then stay.
    struct TCase {
        const char* Name;
        std::function<void()> Change;
        QString Jo;  // the Jo box afterwards
    };
    const TCase cases[] = {
        {"S typed", [&] { Type(0, "5"); }, "1e-9"},
        {"Jo typed", [&] { Type(1, "2e-9"); }, "2e-9"},
        {"another curve", [&] { ASSERT_TRUE(Page()->LoadCurveFile(second)); }, "1e-9"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SetTexts(start);
        ASSERT_TRUE(Page()->LoadCurveFile(first));
        QSignalSpy ended(Page(), &TCellPage::FitFinished);
        ASSERT_TRUE(Page()->FitMeasured());
        EXPECT_TRUE(Page()->FitRunning());
        EXPECT_FALSE(Find<QPushButton>("FitButton")->isEnabled());
        EXPECT_FALSE(Find<QAction>("FitAction")->isEnabled());
        EXPECT_EQ(Label("FitMessage")->text(), QString::fromUtf8("Fitting 120 points…"));
        c.Change();
        EXPECT_FALSE(Page()->FitRunning());
        EXPECT_TRUE(Find<QPushButton>("FitButton")->isEnabled());
        // The stopped fit ends on the worker; its result is dropped.
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(300'000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(ended.isEmpty());
        EXPECT_FALSE(Page()->LastFit().has_value());
        EXPECT_EQ(Box(1)->text(), c.Jo);
    }

    // A newer request supersedes the running one: one result, the newer's.
    SetTexts(start);
    ASSERT_TRUE(Page()->LoadCurveFile(first));
    ASSERT_TRUE(Page()->FitMeasured());
    ASSERT_EQ(FitEnds([&] { ASSERT_TRUE(Page()->FitMeasured()); }), true);
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(300'000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(Page()->FitRunning());
    EXPECT_NEAR(Page()->LastFit()->Parameters.Rsh / cell.Rsh, 1, 1e-3);
}

TEST_F(LabWindowTest, ClosingTheWindowDuringAFitEndsTheFit)
{
    const TCellParameters cell = lab_test::MeasuredCell;
    const QString path =
        WriteFile("large.csv", lab_test::CsvOf(lab_test::ExactPoints(cell, *ExactFigures(cell).Voc * 1.1, 50'000), false));
    SetTexts({"4", "1e-9", "0.01", "2", "500", "1", "310"});
    ASSERT_TRUE(Page()->LoadCurveFile(path));
    ASSERT_TRUE(Page()->FitMeasured());
    Window->close();
    Window.reset();
    // Nothing is left to deliver to the page that is gone, and the worker
    // stops, so a program ending now would not wait for a whole fit.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(300'000));
    QCoreApplication::processEvents();
}

TEST_F(LabWindowTest, SavesTheChartAsPngOrSvgAndTheCurveAsCsvByExtension)
{
    EXPECT_TRUE(Page()->SaveTo(Folder.filePath("chart.png")).isEmpty());
    EXPECT_FALSE(QImage(Folder.filePath("chart.png")).isNull());

    EXPECT_TRUE(Page()->SaveTo(Folder.filePath("chart.SVG")).isEmpty());
    QFile svg(Folder.filePath("chart.SVG"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<svg"));

    EXPECT_TRUE(Page()->SaveTo(Folder.filePath("curve.csv")).isEmpty());
    QFile csv(Folder.filePath("curve.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const TMeasuredCurve curve = ReadMeasuredCurve(csv.readAll().toStdString());
    ASSERT_EQ(curve.Points.size(), 1001u);
    EXPECT_EQ(curve.Points[5].I, Page()->Shown().I[5]);

    EXPECT_FALSE(Page()->SaveTo(Folder.filePath("chart.jpg")).isEmpty());
    EXPECT_FALSE(QFile::exists(Folder.filePath("chart.jpg")));
    EXPECT_FALSE(Page()->SaveTo(Folder.filePath("no-such-folder/curve.csv")).isEmpty());
}

TEST_F(LabWindowTest, HoverShowsVIAndPAndADoubleClickUndoesAZoom)
{
    QChart* chart = ChartView()->chart();
    const QPointF middle = chart->mapToPosition(QPointF(0.3, Page()->Shown().Exact->Isc / 2), Series("IvSeries"));
    QTest::mouseMove(ChartView()->viewport(), middle.toPoint());
    // The cursor's V, the curve's I there and P = −V·I.
    const QString hover = Page()->findChild<QLabel*>("HoverMessage")->text();
    const QRegularExpressionMatch match =
        QRegularExpression("V = (\\S+) V +I = (\\S+) A +P = (\\S+) W").match(hover);
    ASSERT_TRUE(match.hasMatch()) << hover.toStdString();
    const double v = match.captured(1).toDouble();
    EXPECT_NEAR(v, 0.3, 0.005);
    EXPECT_NEAR(match.captured(2).toDouble(), *CurrentAt(Page()->Shown().V, Page()->Shown().I, v), 1e-9);
    EXPECT_NEAR(match.captured(3).toDouble(), -v * match.captured(2).toDouble(), 1e-8);

    const double rangeBefore = Axis("VoltageAxis")->max();
    chart->zoomIn(QRectF(chart->plotArea().center(), QSizeF(40, 40)));
    EXPECT_TRUE(chart->isZoomed());
    QTest::mouseDClick(ChartView()->viewport(), Qt::LeftButton, {}, middle.toPoint());
    EXPECT_FALSE(chart->isZoomed());
    EXPECT_EQ(Axis("VoltageAxis")->max(), rangeBefore);
}

TEST_F(LabWindowTest, FilesThatAreNoCurvesAreRefusedBeforeReadingWithoutBlocking)
{
    // A FIFO without a writer would block an open; a sparse file claims
    // more than the limit without taking the space.
    const QString fifo = Folder.filePath("fifo.csv");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QFile sparse(Folder.filePath("huge.csv"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(MeasuredFileLimit + 1));
    sparse.close();
    struct Case {
        QString path;
        const char* said;
    } const cases[] = {
        {fifo, "not a regular file"},
        {Folder.path(), "not a regular file"},
        {Folder.filePath("huge.csv"), "larger than 64 MB"},
        {Folder.filePath("missing.csv"), "cannot be read"},
    };
    ASSERT_TRUE(Page()->LoadCurveFile(WriteFile("good.csv", "V,I\n0,-0.005\n0.5,0.001\n")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_FALSE(Page()->LoadCurveFile(c.path));
        EXPECT_TRUE(Label("FileMessage")->text().contains(c.said)) << Label("FileMessage")->text().toStdString();
        // The curve loaded before stays.
        ASSERT_TRUE(Page()->Measured().has_value());
        EXPECT_EQ(Page()->Measured()->Points.size(), 2u);
    }
}

TEST_F(LabWindowTest, AFilesMessageIsPlainTextShortAndDoesNotWidenThePage)
{
    QApplication::processEvents();
    const int chartWidth = ChartView()->width();
    const std::string field = "<h1>big</h1>" + std::string(5000, 'x');
    EXPECT_FALSE(Page()->LoadCurveFile(WriteFile("markup.csv", field + ",I\n0,1\n")));
    QApplication::processEvents();
    const QString message = Label("FileMessage")->text();
    EXPECT_EQ(Label("FileMessage")->textFormat(), Qt::PlainText);
    EXPECT_TRUE(message.contains("<h1>big</h1>")) << message.toStdString();
    EXPECT_TRUE(message.contains("(5014 bytes)")) << message.toStdString();
    EXPECT_LT(message.size(), 200);
    EXPECT_EQ(ChartView()->width(), chartWidth);
}

TEST_F(LabWindowTest, ALargeCurveIsThinnedForTheChartAndFittedWhole)
{
    const TCellParameters cell = lab_test::MeasuredCell;
    const QString path = WriteFile("large.csv", lab_test::CsvOf(lab_test::ExactPoints(cell, *ExactFigures(cell).Voc * 1.1, 5000), false));
    ASSERT_TRUE(Page()->LoadCurveFile(path));
    EXPECT_EQ(Series("MeasuredSeries")->count(), static_cast<qsizetype>(LabDisplayedPoints));
    EXPECT_TRUE(Label("FileMessage")->text().contains("5000 point")) << Label("FileMessage")->text().toStdString();
    EXPECT_TRUE(Label("FileMessage")->text().contains("2000 of them drawn"));
    SetTexts({"4", "1e-9", "0.01", "2", "500", "1", "310"});
    ASSERT_EQ(FitEnds([&] { Page()->FitMeasured(); }), true);
    EXPECT_EQ(Page()->LastFit()->Points, 5000);
}

// Writes are cut at a few bytes, as on a full disk, while it lives.
class TFullDisk {
public:
    TFullDisk()
    {
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &Previous);
        rlimit small = Previous;
        small.rlim_cur = 200;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~TFullDisk() { setrlimit(RLIMIT_FSIZE, &Previous); }
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;

private:
    rlimit Previous{};
};

TEST_F(LabWindowTest, ASaveOnAFullDiskSaysWhyAndLeavesTheOldFileWhole)
{
    for (const char* name : {"chart.png", "chart.svg", "curve.csv"}) {
        SCOPED_TRACE(name);
        const QString path = Folder.filePath(name);
        ASSERT_TRUE(Page()->SaveTo(path).isEmpty());
        QFile before(path);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray old = before.readAll();
        before.close();
        ASSERT_GT(old.size(), 200);

        QString error;
        {
            TFullDisk full;
            error = Page()->SaveTo(path);
        }
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(error.contains("(")) << "says why: " << error.toStdString();
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), old);
        // The error stays in view while the cursor moves over the chart.
        EXPECT_EQ(Label("SaveMessage")->text(), error);
        QTest::mouseMove(ChartView()->viewport(), ChartView()->viewport()->rect().center());
        EXPECT_EQ(Label("SaveMessage")->text(), error);
        EXPECT_TRUE(QDir(Folder.path()).entryList(QDir::Files).filter(".tmp").isEmpty());
    }
}

// A page as a later one is added: a File entry with a shortcut, a button
// whose slot fails unexpectedly, and a count of separator changes.
class TProbePage : public TLabPage {
public:
    TProbePage()
    {
        setObjectName("ProbePage");
        Probe = new QAction("Probe", this);
        Probe->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
        connect(Probe, &QAction::triggered, this, [this] { ++Triggered; });
        auto* button = new QPushButton("Fail", this);
        button->setObjectName("FailButton");
        connect(button, &QPushButton::clicked, this, [] { throw EConvertError("probe failure"); });
    }
    QList<QAction*> FileActions() const override { return {Probe}; }
    void DecimalSeparatorChanged() override { ++SeparatorChanges; }

    QAction* Probe = nullptr;
    int Triggered = 0;
    int SeparatorChanges = 0;
};

QStringList FileMenuEntries(TLabWindow& window)
{
    QStringList entries;
    for (QAction* action : window.menuBar()->actions())
        if (action->menu() && action->text() == "&File")
            for (QAction* entry : action->menu()->actions())
                if (!entry->isSeparator())
                    entries << entry->text();
    return entries;
}

TEST_F(LabWindowTest, AnAddedPageHasItsTabAndItsMenusAndShortcutsOnlyWhileCurrent)
{
    auto* pages = Find<QTabWidget>("LabPages");
    const int before = pages->count();
    auto* probe = new TProbePage;
    Window->AddPage(probe, "Probe");
    ASSERT_EQ(pages->count(), before + 1);
    EXPECT_EQ(pages->widget(0), Page());
    EXPECT_EQ(FileMenuEntries(*Window), (QStringList{"&Open measured curve…", "&Save chart or curve…", "&Quit"}));
    QTest::keyClick(Window.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(probe->Triggered, 0);

    pages->setCurrentWidget(probe);
    EXPECT_EQ(FileMenuEntries(*Window), (QStringList{"Probe", "&Quit"}));
    QTest::keyClick(Window.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(probe->Triggered, 1);
    // The cell page's Ctrl+Shift+C is not live on another page.
    QApplication::clipboard()->setText("kept");
    QTest::keyClick(Window.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");

    QEvent change(QEvent::LocaleChange);
    QApplication::sendEvent(Window.get(), &change);
    EXPECT_EQ(probe->SeparatorChanges, 1);
}

// While alive, allocations of this thread are not reported as leaks (only
// in the sanitizer build; a no-op otherwise).
struct TQtUnwindLeaks {
#ifdef __SANITIZE_ADDRESS__
    TQtUnwindLeaks() { __lsan_disable(); }
    ~TQtUnwindLeaks() { __lsan_enable(); }
#endif
};

// Qt's event delivery is not exception-safe: what it allocates for the key
// and mouse events that an exception unwinds through is never freed. The
// boundary under test is ours, so the leak checker ignores this window's
// allocations, from before it is made.
class LabWindowUnwindTest : public LabWindowTest {
    TQtUnwindLeaks Ignored;
};

TEST_F(LabWindowUnwindTest, AnExceptionInASlotIsShownOnceAndTheWindowGoesOn)
{
    TFailureRecorder recorder;
    // A slot of the cell page's own box, and one of an added page's button.
    const QMetaObject::Connection failing =
        QObject::connect(Box(2), &QLineEdit::textChanged, [] { throw EConvertError("slot failure"); });
    QTest::keyClicks(Box(2), "5");
    QObject::disconnect(failing);
    ASSERT_EQ(recorder.Shown.size(), 1u);
    EXPECT_EQ(recorder.Shown[0].Text, "slot failure.");

    auto* probe = new TProbePage;
    Window->AddPage(probe, "Probe");
    Find<QTabWidget>("LabPages")->setCurrentWidget(probe);
    QTest::mouseClick(Find<QPushButton>("FailButton"), Qt::LeftButton);
    ASSERT_EQ(recorder.Shown.size(), 2u);
    EXPECT_EQ(recorder.Shown[1].Text, "probe failure.");

    Find<QTabWidget>("LabPages")->setCurrentWidget(Page());
    Type(2, "0.02");
    EXPECT_EQ(Page()->Shown().Parameters->Jph, 0.02);
    EXPECT_EQ(recorder.Shown.size(), 2u);
}

TEST(LabWindowTranslation, JapaneseTextsAreCompiledIn)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(":/i18n/oriselle_lab_ja.qm"));
    EXPECT_FALSE(translator.translate("TCellPage", "Fit").isEmpty());
    EXPECT_FALSE(translator.translate("TCellPage", "must be greater than 0").isEmpty());
    EXPECT_FALSE(translator.translate("TCellPage", "the fit did not converge").isEmpty());
    EXPECT_FALSE(translator.translate("TLabChart", "I-V characteristic").isEmpty());
    EXPECT_EQ(translator.translate("TModulePage", "From datasheet…"), QString::fromUtf8("データシートから…"));
    EXPECT_FALSE(translator.translate("TDatasheetForm", "The datasheet cannot be fitted: %1").isEmpty());
    // Every page is in the window's language, not only the first.
    EXPECT_EQ(translator.translate("TLabWindow", "Module"), QString::fromUtf8("モジュール"));
    EXPECT_EQ(translator.translate("TLabWindow", "Shading"), QString::fromUtf8("部分遮光"));
    EXPECT_FALSE(translator.translate("TModulePage", "Figures at the condition").isEmpty());
    EXPECT_FALSE(translator.translate("TArrayPage", "Hot spot: cell %1 dissipates %2 W").isEmpty());
    EXPECT_EQ(translator.translate("TArrayPage", "Use the module page's module"),
              QString::fromUtf8("モジュールページのモジュールを使う"));
    EXPECT_FALSE(translator
                     .translate("TArrayPage",
                                "The substrings box: the substrings hold %1 cells, the module has %2 (Ns).")
                     .isEmpty());
}

}  // namespace
