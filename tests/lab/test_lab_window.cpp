#include <QApplication>
#include <QAction>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QUrl>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "core/exact.h"
#include "lab/chart_view.h"
#include "lab/lab_window.h"
#include "fit/measured_curve.h"
#include "tests/lab/lab_fixtures.h"
#include "text/number_text.h"
#include "ui/decimal_separator.h"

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

    QLineEdit* Box(std::size_t i) const { return Window->Boxes[i]; }

    // Replaces a box's text by typing, as a user would.
    void Type(std::size_t box, const QString& text)
    {
        Box(box)->setFocus();
        Box(box)->selectAll();
        QTest::keyClick(Box(box), Qt::Key_Delete);
        QTest::keyClicks(Box(box), text);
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
        QApplication::sendEvent(Window.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Window.get(), &drop);
    }

    QTemporaryDir Folder;
    std::unique_ptr<TLabWindow> Window;
    TDecimalSymbolSource PreviousSource;
};

TEST_F(LabWindowTest, StartsWithTheClassicTextsTheFocusInTheFirstBoxAndACurve)
{
    EXPECT_EQ(Window->windowTitle(), "Oriselle Lab");
    for (std::size_t i = 0; i < Window->Boxes.size(); ++i) {
        EXPECT_EQ(Box(i)->text(), StartTexts[i]);
        EXPECT_EQ(Box(i)->maxLength(), INT_MAX);
    }
    EXPECT_EQ(QApplication::focusWidget(), Box(0));
    EXPECT_EQ(Window->IvSeries->count(), 1001);
    EXPECT_EQ(Window->PvSeries->count(), 1001);
    // Generator convention on the chart: the short-circuit current is positive.
    EXPECT_GT(Window->IvSeries->at(0).y(), 0.0);
    EXPECT_EQ(Window->IscMarker->count(), 1);
    EXPECT_EQ(Window->VocMarker->count(), 1);
    EXPECT_EQ(Window->MppMarker->count(), 1);
    for (QLabel* label : Window->ExactFigureLabels)
        EXPECT_FALSE(label->text().isEmpty());
    EXPECT_FALSE(Window->ScanFigureLabels[0]->text().isEmpty());
    EXPECT_TRUE(Window->ScanMessage->isHidden());
}

TEST_F(LabWindowTest, TypingRecalculatesAtEveryKey)
{
    const double iscBefore = Window->Shown().Exact->Isc;
    Type(2, "2");
    EXPECT_EQ(Window->Shown().Parameters->Jph, 2.0);
    Type(2, "20e-3");
    EXPECT_EQ(Window->Shown().Parameters->Jph, 0.02);
    EXPECT_NEAR(Window->Shown().Exact->Isc, 2 * iscBefore, 1e-9);
    EXPECT_EQ(Window->IvSeries->at(0).y(), Window->Shown().Exact->Isc);
}

TEST_F(LabWindowTest, ABadTextMarksItsBoxAndKeepsTheLastGoodCurve)
{
    Type(4, "5");
    const QList<QPointF> before = Window->IvSeries->points();
    const QString exactBefore = Window->ExactFigureLabels[0]->text();
    QTest::keyClicks(Box(4), "x");
    EXPECT_TRUE(Box(4)->property("invalid").toBool());
    EXPECT_FALSE(Window->BoxMessages[4]->text().isEmpty());
    EXPECT_EQ(Window->IvSeries->points(), before);
    EXPECT_EQ(Window->ExactFigureLabels[0]->text(), exactBefore);
    for (std::size_t i : {0, 1, 2, 3, 5, 6})
        EXPECT_TRUE(Window->BoxMessages[i]->text().isEmpty()) << i;

    Type(4, "-5");
    EXPECT_TRUE(Box(4)->property("invalid").toBool());
    EXPECT_EQ(Window->BoxMessages[4]->text(), "must be greater than 0");

    Type(4, "5000");
    EXPECT_FALSE(Box(4)->property("invalid").toBool());
    EXPECT_TRUE(Window->BoxMessages[4]->text().isEmpty());
    EXPECT_NE(Window->IvSeries->points(), before);
}

TEST_F(LabWindowTest, RealCellShowsTheScansFailureBesideTheExactFigures)
{
    SetTexts(lab_test::RealCellTexts());
    ASSERT_TRUE(Window->Shown().Good());
    EXPECT_FALSE(Window->ScanMessage->isHidden());
    const std::string message = Window->Shown().Scan->Failure->Message;
    EXPECT_TRUE(Window->ScanMessage->text().contains(QString::fromStdString(message)));
    EXPECT_TRUE(Window->ExactFigureLabels[0]->text().startsWith("3.49"));
    EXPECT_EQ(Window->ScanFigureLabels[0]->text(), "\u2014");
}

TEST_F(LabWindowTest, RegionalDecimalCommaReadsTheBoxes)
{
    SetDecimalSymbolSource([] { return QString(","); });
    QEvent change(QEvent::LocaleChange);
    QApplication::sendEvent(Window.get(), &change);
    EXPECT_TRUE(Box(0)->property("invalid").toBool()) << "0.5 is not a number with a decimal comma";
    Type(0, "0,25");
    EXPECT_FALSE(Box(0)->property("invalid").toBool());
    EXPECT_EQ(Window->Shown().Parameters->S, 0.25);
    EXPECT_TRUE(Window->ExactFigureLabels[0]->text().contains(','));
}

TEST_F(LabWindowTest, CopyFiguresShortcutLeavesCtrlCToTheBoxes)
{
    QTest::keyClick(Window.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QString figures = QApplication::clipboard()->text();
    EXPECT_TRUE(figures.startsWith("Isc\t" + QString::fromStdString(RoundTripText(Window->Shown().Exact->Isc)) +
                                   "\tA\n"));
    EXPECT_EQ(figures.count('\n'), 9);

    Box(3)->setFocus();
    Box(3)->selectAll();
    QTest::keyClick(Box(3), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), StartTexts[3]);
}

TEST_F(LabWindowTest, PinsKeepGreyReferencesUntilCleared)
{
    Window->PinButton->click();
    Type(6, "350");
    QTest::keyClick(Window.get(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(Window->PinSeries.size(), 2u);
    EXPECT_NE(Window->PinSeries[0]->points(), Window->PinSeries[1]->points());
    EXPECT_EQ(Window->PinSeries[1]->points(), Window->IvSeries->points());
    EXPECT_EQ(Window->PinSeries[0]->pen().color(), QColor(150, 150, 150));
    const auto seriesBefore = Window->ChartView->chart()->series().size();
    Window->ClearPinsButton->click();
    EXPECT_TRUE(Window->PinSeries.empty());
    EXPECT_EQ(Window->ChartView->chart()->series().size(), seriesBefore - 2);
}

TEST_F(LabWindowTest, DroppedFileInGeneratorConventionIsDrawnAndFittedWithCtrlF)
{
    const TCellParameters cell = lab_test::MeasuredCell;
    const double end = *ExactFigures(cell).Voc * 1.1;
    const QString path = WriteFile("cell.csv", lab_test::CsvOf(lab_test::ExactPoints(cell, end, 120), true));
    SetTexts({"4", "1e-9", "0.01", "2", "500", "1", "310"});
    Drop(path);
    ASSERT_TRUE(Window->Measured().has_value()) << Window->FileMessage->text().toStdString();
    EXPECT_TRUE(Window->Measured()->Negated);
    EXPECT_TRUE(Window->MeasuredSeries->isVisible());
    EXPECT_EQ(Window->MeasuredSeries->count(), 120);
    // Drawn in the chart's generator convention, like the model curve.
    EXPECT_GT(Window->MeasuredSeries->at(0).y(), 0.0);

    QTest::keyClick(Window.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Window->LastFit().has_value()) << Window->FitMessage->text().toStdString();
    const TFittedTexts& fitted = Window->LastFit()->Text;
    EXPECT_EQ(Box(1)->text().toStdString(), fitted.Jo);
    EXPECT_EQ(Box(5)->text().toStdString(), fitted.n);
    const TCellParameters& shown = *Window->Shown().Parameters;
    EXPECT_NEAR(shown.Jo / cell.Jo, 1, 1e-3);
    EXPECT_NEAR(shown.Jph / cell.Jph, 1, 1e-6);
    EXPECT_NEAR(shown.Rs / cell.Rs, 1, 1e-3);
    EXPECT_NEAR(shown.Rsh / cell.Rsh, 1, 1e-3);
    EXPECT_NEAR(shown.n / cell.n, 1, 1e-4);
    EXPECT_TRUE(Window->FitMessage->text().contains("RMS"));
    EXPECT_TRUE(Window->FitMessage->text().contains("±"));

    // After a fit the copied figures carry the five fitted parameters too.
    Window->CopyFiguresAction->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().contains("\nJo\t" + QString::fromStdString(fitted.Jo) + "\tA/cm²\n"));
}

TEST_F(LabWindowTest, FileErrorsAreShownWithTheirLineAndChangeNothing)
{
    Drop(WriteFile("bad.csv", "V,I\n0,-0.005\n0.1,oops\n"));
    EXPECT_FALSE(Window->Measured().has_value());
    EXPECT_TRUE(Window->FileMessage->text().contains("line 3"));
    EXPECT_TRUE(Window->FileMessage->text().contains("oops"));
    EXPECT_FALSE(Window->LoadCurveFile(Folder.filePath("missing.csv")));
    EXPECT_TRUE(Window->FileMessage->text().contains("missing.csv"));
    EXPECT_FALSE(Window->FitMeasured());
    EXPECT_FALSE(Window->FitMessage->text().isEmpty());
}

TEST_F(LabWindowTest, AFitThatFailsSaysSoAndLeavesTheBoxes)
{
    // Fewer points than a fit accepts.
    ASSERT_TRUE(Window->LoadCurveFile(WriteFile("short.csv", "V,I\n0,-0.005\n0.3,-0.0049\n0.6,0.001\n")));
    EXPECT_FALSE(Window->FitMeasured());
    EXPECT_TRUE(Window->FitMessage->text().startsWith("The fit fails"));
    for (std::size_t i = 0; i < Window->Boxes.size(); ++i)
        EXPECT_EQ(Box(i)->text(), StartTexts[i]);
}

TEST_F(LabWindowTest, SavesTheChartAsPngOrSvgAndTheCurveAsCsvByExtension)
{
    EXPECT_TRUE(Window->SaveTo(Folder.filePath("chart.png")).isEmpty());
    EXPECT_FALSE(QImage(Folder.filePath("chart.png")).isNull());

    EXPECT_TRUE(Window->SaveTo(Folder.filePath("chart.SVG")).isEmpty());
    QFile svg(Folder.filePath("chart.SVG"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<svg"));

    EXPECT_TRUE(Window->SaveTo(Folder.filePath("curve.csv")).isEmpty());
    QFile csv(Folder.filePath("curve.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const TMeasuredCurve curve = ReadMeasuredCurve(csv.readAll().toStdString());
    ASSERT_EQ(curve.Points.size(), 1001u);
    EXPECT_EQ(curve.Points[5].I, Window->Shown().I[5]);

    EXPECT_FALSE(Window->SaveTo(Folder.filePath("chart.jpg")).isEmpty());
    EXPECT_FALSE(QFile::exists(Folder.filePath("chart.jpg")));
    EXPECT_FALSE(Window->SaveTo(Folder.filePath("no-such-folder/curve.csv")).isEmpty());
}

TEST_F(LabWindowTest, HoverShowsVIAndPAndADoubleClickUndoesAZoom)
{
    QChart* chart = Window->ChartView->chart();
    const QPointF middle = chart->mapToPosition(QPointF(0.3, Window->Shown().Exact->Isc / 2), Window->IvSeries);
    QTest::mouseMove(Window->ChartView->viewport(), middle.toPoint());
    // The cursor's V, the curve's I there and P = −V·I.
    const QString hover = Window->HoverMessage->text();
    const QRegularExpressionMatch match =
        QRegularExpression("V = (\\S+) V +I = (\\S+) A +P = (\\S+) W").match(hover);
    ASSERT_TRUE(match.hasMatch()) << hover.toStdString();
    const double v = match.captured(1).toDouble();
    EXPECT_NEAR(v, 0.3, 0.005);
    EXPECT_NEAR(match.captured(2).toDouble(), *CurrentAt(Window->Shown().V, Window->Shown().I, v), 1e-9);
    EXPECT_NEAR(match.captured(3).toDouble(), -v * match.captured(2).toDouble(), 1e-8);

    const double rangeBefore = Window->VoltageAxis->max();
    chart->zoomIn(QRectF(chart->plotArea().center(), QSizeF(40, 40)));
    EXPECT_TRUE(chart->isZoomed());
    QTest::mouseDClick(Window->ChartView->viewport(), Qt::LeftButton, {}, middle.toPoint());
    EXPECT_FALSE(chart->isZoomed());
    EXPECT_EQ(Window->VoltageAxis->max(), rangeBefore);
}

TEST(LabWindowTranslation, JapaneseTextsAreCompiledIn)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(":/i18n/oriselle_lab_ja.qm"));
    EXPECT_FALSE(translator.translate("TLabWindow", "Fit").isEmpty());
    EXPECT_FALSE(translator.translate("TLabWindow", "must be greater than 0").isEmpty());
}

}  // namespace
