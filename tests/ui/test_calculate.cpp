// The Calculate command end to end in the real window: a click on 計算 with
// the texts in the boxes, what the output boxes and the chart show after it,
// and what reaches the failure display.
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <array>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/sweep.h"
#include "plot/iv_plot.h"
#include "plot/raster_surface.h"
#include "desktop/decimal_separator.h"
#include "ui/paint_box.h"
#include "tests/support/window_fixtures.h"

namespace {

const char* const OutputNames[] = {"Edit8",  "Edit9",  "Edit10", "Edit11", "Edit12",
                                   "Edit13", "Edit14", "Edit15", "Edit16"};

const char* const InputNames[] = {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit7"};
const QStringList DefaultInputTexts = {"0.5", "1e-13", "10e-3", "10", "50000", "1", "300"};

const QStringList DefaultFigureTexts = {"0.004999", "0.656",    "0.00252",  "0.76709",    "5.03112",
                                        "0.00474",  "0.531",    "15.17526", "50009.96934"};

// The chart as the raster surface draws it without any window: one fresh
// 300 × 300 surface on which frames and sweeps are drawn in turn, as the
// paint box's surface keeps its pen from one click to the next.
class TReferenceChart {
public:
    // A click that fails on its inputs: the frame only.
    void Frame() { Geometry = DrawPlotFrame(Surface, 300, 300); }

    // A click that gets to the sweep; returns what the sweep got to.
    TSweepStats Calculate(const TCellParameters& parameters)
    {
        Frame();
        TSweepStats stats;
        try {
            RunSweep(parameters, MakePlotSink(Surface, Geometry), &stats);
        } catch (const EMathError&) {
            // The points drawn before the failure stay, as in the window.
        }
        return stats;
    }

    const QImage& Image() const { return Surface.Image(); }

private:
    TRasterSurface Surface{300, 300};
    TPlotGeometry Geometry{};
};

class CalculateTest : public FakeSeparatorWindowTest {
protected:
    static QLineEdit* Edit(const char* name) { return Form1->findChild<QLineEdit*>(name); }

    static void Click()
    {
        auto* button = Form1->findChild<QPushButton*>("Button1");
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    static QStringList Outputs()
    {
        QStringList texts;
        for (const char* name : OutputNames)
            texts << Edit(name)->text();
        return texts;
    }

    static void SetInputs(const QStringList& texts)
    {
        for (int i = 0; i < texts.size(); ++i)
            Edit(InputNames[i])->setText(texts[i]);
    }

    static QStringList StartOutputs()
    {
        QStringList texts;
        for (const char* name : OutputNames)
            texts << name;
        return texts;
    }

    // What the paint box holds and what it shows on screen.
    static QImage Chart() { return Form1->PaintBox1->Image(); }
    static QImage Shown() { return Form1->PaintBox1->grab().toImage().convertToFormat(Chart().format()); }

    TFailureRecorder Failures;
};

TEST_F(CalculateTest, StartTextsGiveTheReferenceFiguresAndChart)
{
    Click();
    EXPECT_TRUE(Failures.Shown.empty());
    EXPECT_EQ(Outputs(), DefaultFigureTexts);
    // A new text shows from its start in the narrow box, nothing selected.
    EXPECT_EQ(Edit("Edit16")->cursorPosition(), 0);
    EXPECT_FALSE(Edit("Edit16")->hasSelectedText());

    TReferenceChart reference;
    EXPECT_EQ(reference.Calculate(DefaultCellParameters).Points, SweepPointCount);
    EXPECT_EQ(Chart(), reference.Image());
    // The widget shows every point once the command has returned.
    EXPECT_EQ(Shown(), reference.Image());
}

TEST_F(CalculateTest, SecondClickWritesTheSameTextsAndRedrawsOnlyTheOutline)
{
    Click();
    const QImage first = Chart();
    // A text written again is left alone: the cursor stays where it was.
    Edit("Edit9")->setCursorPosition(1);
    Click();
    EXPECT_TRUE(Failures.Shown.empty());
    EXPECT_EQ(Outputs(), DefaultFigureTexts);
    EXPECT_EQ(Edit("Edit9")->cursorPosition(), 1);

    TReferenceChart reference;
    reference.Calculate(DefaultCellParameters);
    reference.Calculate(DefaultCellParameters);
    const QImage second = Chart();
    EXPECT_EQ(second, reference.Image());

    // The field's outline is drawn with the pen the last click left blue.
    int differing = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            if (first.pixel(x, y) != second.pixel(x, y)) {
                ++differing;
                EXPECT_TRUE(x == 0 || y == 0 || x == 299 || y == 299) << x << ", " << y;
                EXPECT_EQ(QColor(second.pixel(x, y)), QColor(Qt::blue)) << x << ", " << y;
            }
    EXPECT_GT(differing, 0);
}

TEST_F(CalculateTest, EmptyInputIsReportedAndLeavesAnEmptyFrame)
{
    Click();
    Edit("Edit1")->clear();
    Click();
    ASSERT_EQ(Failures.Shown.size(), 1u);
    EXPECT_EQ(Failures.Shown[0].Text, "'' は浮動小数点数ではありません.");
    EXPECT_EQ(Outputs(), DefaultFigureTexts);
    EXPECT_EQ(Edit("Edit1")->text(), "");

    // The old curve is gone: the second frame stands alone.
    TReferenceChart reference;
    reference.Calculate(DefaultCellParameters);
    reference.Frame();
    EXPECT_EQ(Chart(), reference.Image());
    EXPECT_EQ(Shown(), reference.Image());
}

TEST_F(CalculateTest, TheFirstBadInputIsReportedOnceAndTheOutputsStay)
{
    Click();
    struct Case {
        const char* box;
        const char* text;
        const char* laterBox;  // a later box made bad as well, or nullptr
        const char* shown;
    } const cases[] = {
        {"Edit2", " 1e-13x", "Edit5", "' 1e-13x' は浮動小数点数ではありません."},
        {"Edit7", "\t300", nullptr, "'\t300' は浮動小数点数ではありません."},
        {"Edit4", "1e400", "Edit6", "浮動小数点数のオーバーフロー."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Edit(c.box)->setText(QString::fromUtf8(c.text));
        if (c.laterBox)
            Edit(c.laterBox)->setText("bad");
        Failures.Shown.clear();
        Click();
        ASSERT_EQ(Failures.Shown.size(), 1u);
        EXPECT_EQ(Failures.Shown[0].Text, QString::fromUtf8(c.shown));
        EXPECT_EQ(Outputs(), DefaultFigureTexts);
        SetInputs(DefaultInputTexts);
    }
}

TEST_F(CalculateTest, SweepFailureKeepsTheFrameAndThePointsPlotted)
{
    // Jph 0.02 A/cm² puts every current at about −10 mA, below the box, and
    // the figures then divide by zero after the last point.
    Edit("Edit3")->setText("0.02");
    Click();
    ASSERT_EQ(Failures.Shown.size(), 1u);
    EXPECT_EQ(Failures.Shown[0].Text, "0 による浮動小数点数除算.");
    EXPECT_EQ(Outputs(), StartOutputs());

    TCellParameters parameters = DefaultCellParameters;
    parameters.Jph = 0.02;
    TReferenceChart reference;
    EXPECT_EQ(reference.Calculate(parameters).Points, SweepPointCount);
    TReferenceChart frameOnly;
    frameOnly.Frame();
    EXPECT_EQ(reference.Image(), frameOnly.Image());
    EXPECT_EQ(Chart(), reference.Image());
}

TEST_F(CalculateTest, FiguresWithoutValueShowADash)
{
    Click();
    Edit("Edit6")->setText("2");
    Click();
    EXPECT_TRUE(Failures.Shown.empty());
    const QStringList texts = Outputs();
    const QString dash = QString::fromUtf8("\u2014");
    EXPECT_EQ(texts[1], dash);  // Voc
    EXPECT_EQ(texts[3], dash);  // FF
    EXPECT_EQ(texts[7], dash);  // Roc
    // The other six are fresh numbers, not those of the first click.
    for (int i : {0, 2, 4, 5, 6, 8}) {
        EXPECT_NE(texts[i], dash) << OutputNames[i];
        bool isNumber = false;
        texts[i].toDouble(&isNumber);
        EXPECT_TRUE(isNumber) << OutputNames[i] << ": " << texts[i].toStdString();
    }
    EXPECT_NE(texts[2], DefaultFigureTexts[2]);  // Pmax
}

TEST_F(CalculateTest, CommaSeparatorForInputsAndOutputs)
{
    Symbol = ",";
    ReadDecimalSeparator();
    Click();
    ASSERT_EQ(Failures.Shown.size(), 1u);
    EXPECT_EQ(Failures.Shown[0].Text, "'0.5' は浮動小数点数ではありません.");
    EXPECT_EQ(Outputs(), StartOutputs());

    Edit("Edit1")->setText("0,5");
    Click();
    EXPECT_EQ(Failures.Shown.size(), 1u);
    QStringList expected = DefaultFigureTexts;
    expected.replaceInStrings(".", ",");
    EXPECT_EQ(Outputs(), expected);
    EXPECT_EQ(Edit("Edit9")->text(), "0,656");
}

TEST_F(CalculateTest, LocaleChangeRereadsTheSeparator)
{
    Symbol = ",";
    EXPECT_EQ(DecimalSeparator(), '.');  // not until Qt reports the change
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(qApp, &change);
    EXPECT_EQ(DecimalSeparator(), ',');

    Edit("Edit1")->setText("0,5");
    Click();
    EXPECT_TRUE(Failures.Shown.empty());
    EXPECT_EQ(Edit("Edit9")->text(), "0,656");

    Symbol = ".";
    QCoreApplication::sendEvent(qApp, &change);
    EXPECT_EQ(DecimalSeparator(), '.');
}

TEST(DecimalSeparator, FirstCharacterOfTheSymbolWhenItIsOneByte)
{
    struct Case {
        QString symbol;
        char separator;
    } const cases[] = {
        {".", '.'},
        {",", ','},
        {",.", ','},            // only the first character counts
        {"", '.'},              // unreadable
        {QString(QChar(0x066B)), '.'},  // Arabic decimal separator: not one byte
        {QString::fromUtf8("\uFF0E"), '.'},  // full-width full stop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol.toStdString());
        EXPECT_EQ(SeparatorOfSymbol(c.symbol), c.separator);
    }
}

} // namespace
