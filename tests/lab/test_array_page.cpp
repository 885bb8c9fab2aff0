// The lab's array page driven as a user drives it: shading cells of the
// module with the mouse, by a click and by a drag, with the irradiance typed
// or set by the slider.
#include <QApplication>
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "desktop/decimal_separator.h"
#include "lab/array_model.h"
#include "lab/array_page.h"
#include "lab/lab_window.h"

namespace {

class ArrayPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PreviousSource = SetDecimalSymbolSource([] { return QString("."); });
        Page = std::make_unique<TArrayPage>();
        Page->resize(1000, 700);
        Page->show();
        Grid = Page->findChild<TModuleGrid*>("ArrayGrid");
        ASSERT_NE(Grid, nullptr);
    }
    void TearDown() override
    {
        Page.reset();
        SetDecimalSymbolSource(PreviousSource);
    }

    template <class T>
    T* Find(const QString& name) const
    {
        T* found = Page->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    void TypeIrradiance(const QString& text)
    {
        auto* box = Find<QLineEdit>("ArrayBoxG");
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    // The chart's series live in its scene, not among the page's children.
    template <class T>
    T* Series(const QString& name) const
    {
        for (QAbstractSeries* series : Find<QChartView>("ArrayChart")->chart()->series())
            if (series->objectName() == name)
                return qobject_cast<T*>(series);
        ADD_FAILURE() << "no series " << name.toStdString();
        return nullptr;
    }

    QPoint Centre(std::size_t cell) const { return Grid->CellRect(cell).center(); }

    // What the grid draws is what the result says.
    void ExpectMarksMatchResult() const
    {
        const TArrayResult& r = Page->Result();
        std::vector<bool> conducting(Page->Module().Substrings.size(), false);
        for (const TBypassState& b : r.Bypasses)
            conducting[static_cast<std::size_t>(b.Substring)] = b.Conducting;
        EXPECT_EQ(Grid->ConductingDrawn(), conducting);
        if (r.HotSpot.Exists)
            EXPECT_EQ(Grid->HotCellDrawn(), std::optional<std::size_t>(r.HotSpot.Cell));
        else
            EXPECT_EQ(Grid->HotCellDrawn(), std::nullopt);
        EXPECT_EQ(Series<QScatterSeries>("ArrayLocalMaxima")->count(), static_cast<qsizetype>(r.LocalMaxima.size()));
        EXPECT_EQ(Series<QScatterSeries>("ArrayKnees")->count(), static_cast<qsizetype>(r.Knees.size()));
        EXPECT_EQ(Series<QLineSeries>("ArrayCurve")->count(), static_cast<qsizetype>(r.V.size()));
    }

    TDecimalSymbolSource PreviousSource;
    std::unique_ptr<TArrayPage> Page;
    TModuleGrid* Grid = nullptr;
};

TEST_F(ArrayPageTest, ClickingACellShadesItAndTheCurveFollows)
{
    const double sunnyP = Page->Result().Maximum.P;
    EXPECT_TRUE(Page->Result().Knees.empty());
    EXPECT_EQ(Grid->ConductingDrawn(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(Grid->HotCellDrawn(), std::nullopt);

    // A dark cell blocks: its substring's bypass diode carries the string,
    // a third of the module's power is gone and the curve has a knee.
    TypeIrradiance("0");
    QTest::mouseClick(Grid, Qt::LeftButton, Qt::NoModifier, Centre(25));
    EXPECT_EQ(Page->Module().G[25], 0);
    EXPECT_EQ(Page->Module().G[24], 1000);
    const TArrayResult& r = Page->Result();
    EXPECT_NEAR(r.Maximum.P, sunnyP * 2 / 3, 0.03 * sunnyP);
    EXPECT_EQ(Grid->ConductingDrawn(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(r.Knees.size(), 1u);
    EXPECT_TRUE(Find<QLabel>("ArrayFigures")->text().contains("Bypass diodes conducting: substring 2"));
    ExpectMarksMatchResult();

    // Back to full sun.
    QTest::mouseClick(Find<QWidget>("ArrayButtonReset"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(Page->Result().Maximum.P, sunnyP);
    EXPECT_EQ(Grid->ConductingDrawn(), (std::vector<bool>{false, false, false}));
}

TEST_F(ArrayPageTest, DraggingShadesEveryCellItCrossesAtTheSliderIrradiance)
{
    Find<QSlider>("ArraySliderG")->setValue(200);
    EXPECT_EQ(Find<QLineEdit>("ArrayBoxG")->text(), "200");
    const double sunnyP = Page->Result().Maximum.P;

    // Down the first column: cells 0, 1 and 2.
    QTest::mousePress(Grid, Qt::LeftButton, Qt::NoModifier, Centre(0));
    for (std::size_t cell : {1u, 2u}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(Centre(cell)), Grid->mapToGlobal(QPointF(Centre(cell))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Grid, &move);
    }
    QTest::mouseRelease(Grid, Qt::LeftButton, Qt::NoModifier, Centre(2));
    for (std::size_t cell = 0; cell < 60; ++cell)
        EXPECT_EQ(Page->Module().G[cell], cell <= 2 ? 200 : 1000) << cell;

    const TArrayResult& r = Page->Result();
    EXPECT_LT(r.Maximum.P, sunnyP);
    // Three cells at a fifth of the sun: a knee and a second maximum.
    EXPECT_FALSE(r.Knees.empty());
    EXPECT_GE(r.LocalMaxima.size(), 2u);
    ExpectMarksMatchResult();
    // Each touched cell was solved again on its own: the page's module is
    // the one the three changes describe.
    const TArrayResult fresh = SolveArray(DescribeShadedModule(Page->Module()));
    EXPECT_NEAR(r.Maximum.P, fresh.Maximum.P, 1e-12 * fresh.Maximum.P);
    EXPECT_EQ(r.Knees.size(), fresh.Knees.size());

    // Moving without a button shades nothing.
    QMouseEvent hover(QEvent::MouseMove, QPointF(Centre(40)), Grid->mapToGlobal(QPointF(Centre(40))), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Grid, &hover);
    EXPECT_EQ(Page->Module().G[40], 1000);
}

TEST_F(ArrayPageTest, ATypedIrradianceThatCannotBeUsedIsRefusedBesideTheBox)
{
    struct TCase {
        const char* text;
        const char* message;
    };
    const TCase cases[] = {{"-5", "The irradiance must be 0 W/m² or more."}, {"abc", "Not a number."}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        TypeIrradiance("700");
        TypeIrradiance(c.text);
        EXPECT_EQ(Find<QLabel>("ArrayMessageG")->text(), QString::fromUtf8(c.message));
        QTest::mouseClick(Grid, Qt::LeftButton, Qt::NoModifier, Centre(7));
        EXPECT_EQ(Page->Module().G[7], 700);  // the last usable irradiance
    }
}

// The grid's wiring: columns of ten, down and up, substrings of twenty.
TEST(ShadedModuleGrid, CellsRunDownAndUpTheColumns)
{
    const TShadedModule m = DefaultShadedModule();
    EXPECT_EQ(GridColumns(m), 6);
    struct TCase {
        std::size_t cell;
        int column, row;
        std::size_t substring;
    };
    const TCase cases[] = {{0, 0, 0, 0}, {9, 0, 9, 0}, {10, 1, 9, 0}, {19, 1, 0, 0}, {20, 2, 0, 1}, {59, 5, 0, 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.cell);
        const TGridPosition p = CellPosition(m, c.cell);
        EXPECT_EQ(p.Column, c.column);
        EXPECT_EQ(p.Row, c.row);
        EXPECT_EQ(CellAt(m, c.column, c.row), std::optional<std::size_t>(c.cell));
        EXPECT_EQ(SubstringOf(m, c.cell), c.substring);
    }
    EXPECT_EQ(CellAt(m, 6, 0), std::nullopt);
    EXPECT_EQ(CellAt(m, 0, 10), std::nullopt);
    EXPECT_EQ(CellAt(m, -1, 0), std::nullopt);
}

TEST(ArrayPageInWindow, TheLabHasTheShadingPage)
{
    TLabWindow window;
    auto* pages = window.findChild<QTabWidget*>("LabPages");
    ASSERT_NE(pages, nullptr);
    EXPECT_NE(pages->findChild<TArrayPage*>(), nullptr);
}

}  // namespace
