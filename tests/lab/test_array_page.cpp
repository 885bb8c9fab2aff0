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
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <utility>

#include "desktop/decimal_separator.h"
#include "lab/array_model.h"
#include "lab/array_page.h"
#include "lab/lab_window.h"
#include "lab/module_page.h"
#include "tests/lab/chart_checks.h"

namespace {

class ArrayPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PreviousSource = SetDecimalSymbolSource([] { return QString("."); });
        ReadDecimalSeparator();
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
        ReadDecimalSeparator();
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
        for (QAbstractSeries* series : Find<QChartView>("ChartView")->chart()->series())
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
        // The global maximum has its own marker, the other local maxima theirs.
        EXPECT_EQ(Series<QScatterSeries>("MppMarker")->points(),
                  (QList<QPointF>{{r.Maximum.V, r.Maximum.I}}));
        EXPECT_EQ(Series<QScatterSeries>("LocalMaximaMarker")->count() + 1,
                  static_cast<qsizetype>(r.LocalMaxima.size()));
        EXPECT_EQ(Series<QScatterSeries>("KneeMarker")->count(), static_cast<qsizetype>(r.Knees.size()));
        EXPECT_EQ(Series<QLineSeries>("IvSeries")->count(), static_cast<qsizetype>(r.V.size()));
        EXPECT_EQ(Series<QLineSeries>("PvSeries")->count(), static_cast<qsizetype>(r.V.size()));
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
        double brush;  // the last usable irradiance typed on the way
    };
    const TCase cases[] = {{"-5", "The irradiance must be 0 W/m² or more.", 700},
                           {"20000", "The irradiance must be at most 10000 W/m².", 2000},
                           {"1e20", "The irradiance must be at most 10000 W/m².", 100},
                           {"abc", "Not a number.", 700}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        TypeIrradiance("700");
        TypeIrradiance(c.text);
        EXPECT_EQ(Find<QLabel>("ArrayMessageG")->text(), QString::fromUtf8(c.message));
        QTest::mouseClick(Grid, Qt::LeftButton, Qt::NoModifier, Centre(7));
        EXPECT_EQ(Page->Module().G[7], c.brush);
    }
}

TEST_F(ArrayPageTest, ATemperatureRefusedWhileTypedLeavesTheModuleOfBeforeTheTyping)
{
    // "-273.15" passes through "-27", which the cells can take: refused
    // once typed whole, the figures are those of before the typing.
    const double P = Page->Result().Maximum.P;
    const QString figures = Find<QLabel>("ArrayFigures")->text();
    auto* box = Find<QLineEdit>("ArrayBoxTc");
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, "-27");
    EXPECT_NE(Page->Result().Maximum.P, P);
    QTest::keyClicks(box, "3.15");
    EXPECT_TRUE(Find<QLabel>("ArrayMessageModule")->text().startsWith(
        "The temperature box: the module's cells cannot be computed there"));
    EXPECT_TRUE(box->property("invalid").toBool());
    EXPECT_EQ(Page->Module().Tc, 25);
    EXPECT_EQ(Page->Result().Maximum.P, P);
    EXPECT_EQ(Find<QLabel>("ArrayFigures")->text(), figures);
    ExpectMarksMatchResult();
    // Return keeps it so; a good text applies and clears the mark.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(Page->Result().Maximum.P, P);
    box->setText("40");
    EXPECT_EQ(Page->Module().Tc, 40);
    EXPECT_FALSE(box->property("invalid").toBool());
}

TEST_F(ArrayPageTest, TheChartHasRoundTicksWithAndWithoutShade)
{
    lab_test::ExpectRoundTicks(*Find<QChartView>("ChartView")->chart());
    TypeIrradiance("130");
    for (std::size_t cell : {3u, 25u, 26u})
        QTest::mouseClick(Grid, Qt::LeftButton, Qt::NoModifier, Centre(cell));
    lab_test::ExpectRoundTicks(*Find<QChartView>("ChartView")->chart());
    ExpectMarksMatchResult();
}

TEST(ShadedCellColour, MoreThanFullSunNeverLooksLikeFullSun)
{
    const QRgb fullSun = CellColour(1000).rgb();
    for (double G : {1000.5, 1200.0, 5000.0, 1e6, 1e20, std::numeric_limits<double>::infinity()})
        EXPECT_NE(CellColour(G).rgb(), fullSun) << G;
    // Less light, a darker cell.
    EXPECT_LT(CellColour(200).lightness(), CellColour(800).lightness());
    EXPECT_NE(CellColour(1e20).rgb(), CellColour(1200).rgb());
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

// The page's curve is the module's curve: the same as a fresh solve of
// the module it shows, whatever was solved again in between.
void ExpectCurveOfModule(const TArrayPage& page)
{
    const TArrayResult fresh = SolveArray(DescribeShadedModule(page.Module()));
    const TArrayResult& shown = page.Result();
    ASSERT_EQ(shown.V.size(), fresh.V.size());
    for (std::size_t k = 0; k < fresh.V.size(); ++k) {
        ASSERT_NEAR(shown.V[k], fresh.V[k], 1e-12 * fresh.Voc) << k;
        ASSERT_NEAR(shown.I[k], fresh.I[k], 1e-12 * fresh.Isc) << k;
    }
    EXPECT_NEAR(shown.Maximum.P, fresh.Maximum.P, 1e-12 * fresh.Maximum.P);
    EXPECT_EQ(shown.Knees.size(), fresh.Knees.size());
}

void Retype(QLineEdit* box, const QString& text)
{
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

TEST_F(ArrayPageTest, SubstringsAndTemperatureRedrawTheGridAndTheCurve)
{
    TypeIrradiance("0");
    QTest::mouseClick(Grid, Qt::LeftButton, Qt::NoModifier, Centre(25));
    ASSERT_EQ(Page->Module().G[25], 0);

    // The same cells in two substrings: each cell keeps its sun, and the
    // dark cell now takes half the module out.
    Retype(Find<QLineEdit>("ArrayBoxSubstrings"), "30, 30");
    EXPECT_EQ(Find<QLabel>("ArrayMessageModule")->text(), "");
    EXPECT_EQ(Page->Module().Substrings, (std::vector<int>{30, 30}));
    EXPECT_EQ(Page->Module().G[25], 0);
    EXPECT_EQ(Grid->ModuleDrawn().Substrings, (std::vector<int>{30, 30}));
    EXPECT_EQ(Grid->ModuleDrawn().G.size(), 60u);
    EXPECT_EQ(Grid->ConductingDrawn(), (std::vector<bool>{true, false}));
    ExpectMarksMatchResult();
    ExpectCurveOfModule(*Page);

    // Blanks between the counts: five substrings of twelve, drawn in
    // columns of twelve, and the mouse finds the cells where they are drawn.
    Retype(Find<QLineEdit>("ArrayBoxSubstrings"), "12 12 12 12 12");
    EXPECT_EQ(Page->Module().Substrings, (std::vector<int>(5, 12)));
    EXPECT_EQ(Grid->ModuleDrawn().Rows, 12);
    EXPECT_EQ(GridColumns(Grid->ModuleDrawn()), 5);
    EXPECT_EQ(Grid->ConductingDrawn().size(), 5u);
    QTest::mouseClick(Grid, Qt::LeftButton, Qt::NoModifier, Centre(59));
    EXPECT_EQ(Page->Module().G[59], 0);
    ExpectMarksMatchResult();
    ExpectCurveOfModule(*Page);

    // A hotter module has a lower open-circuit voltage.
    const double Voc25 = Page->Result().Voc;
    Retype(Find<QLineEdit>("ArrayBoxTc"), "60");
    EXPECT_EQ(Page->Module().Tc, 60);
    EXPECT_LT(Page->Result().Voc, Voc25);
    EXPECT_EQ(Page->Module().G[59], 0);
    ExpectCurveOfModule(*Page);

    // The temperature in the user's decimal separator.
    SetDecimalSymbolSource([] { return QString(","); });
    ReadDecimalSeparator();
    Page->DecimalSeparatorChanged();
    EXPECT_EQ(Find<QLineEdit>("ArrayBoxTc")->text(), "60");
    Retype(Find<QLineEdit>("ArrayBoxTc"), "37,5");
    EXPECT_EQ(Page->Module().Tc, 37.5);
    ExpectCurveOfModule(*Page);
}

TEST_F(ArrayPageTest, ABoxThatCannotBeUsedIsNamedAndNothingOfItIsApplied)
{
    struct TCase {
        const char* box;
        const char* text;
        const char* message;
    };
    const TCase cases[] = {
        {"ArrayBoxSubstrings", "", "The substrings box: give the cells of each substring, as \"20, 20, 20\"."},
        {"ArrayBoxSubstrings", " , ", "The substrings box: a comma needs a count on either side."},
        {"ArrayBoxSubstrings", "20,,40", "The substrings box: a comma needs a count on either side."},
        {"ArrayBoxSubstrings", "30, 30,", "The substrings box: a comma needs a count on either side."},
        {"ArrayBoxSubstrings", "20; 40", "The substrings box: \"20;\" is not a whole number of cells."},
        {"ArrayBoxSubstrings", "20, 20.5, 19.5", "The substrings box: \"20.5\" is not a whole number of cells."},
        {"ArrayBoxSubstrings", "30 x", "The substrings box: \"x\" is not a whole number of cells."},
        {"ArrayBoxSubstrings", "60, 0", "The substrings box: a substring needs at least 1 cell, not 0."},
        {"ArrayBoxSubstrings", "70, -10", "The substrings box: a substring needs at least 1 cell, not -10."},
        {"ArrayBoxSubstrings", "20, 20", "The substrings box: the substrings hold 40 cells, the module has 60 (Ns)."},
        {"ArrayBoxSubstrings", "300, 300",
         "The substrings box: more than 400 cells in all; this page draws at most 400."},
        {"ArrayBoxSubstrings", "99999999999999999999999",
         "The substrings box: more than 400 cells in all; this page draws at most 400."},
        {"ArrayBoxTc", "", "The temperature box: \"\" is not a number."},
        {"ArrayBoxTc", "warm", "The temperature box: \"warm\" is not a number."},
        {"ArrayBoxTc", "25,5", "The temperature box: \"25,5\" is not a number."},
        {"ArrayBoxTc", "1e999", "The temperature box: \"1e999\" is not a number."},
        {"ArrayBoxTc", "-300",
         "The temperature box: the module's cells cannot be computed there: Tc must lie above -273.15 °C (it is "
         "-300)."},
        {"ArrayBoxTc", "1e300",
         "The temperature box: the module's cells cannot be computed there: At Tc = 1e+300 °C the saturation "
         "current I0 (inf A) leaves the double range."},
    };
    TypeIrradiance("300");
    QTest::mouseClick(Grid, Qt::LeftButton, Qt::NoModifier, Centre(3));
    const TShadedModule before = Page->Module();
    const double P = Page->Result().Maximum.P;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Set whole: typed, a prefix of some bad texts is a good one.
        Find<QLineEdit>(c.box)->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(Find<QLabel>("ArrayMessageModule")->text(), QString::fromUtf8(c.message));
        EXPECT_EQ(Page->Module().Substrings, before.Substrings);
        EXPECT_EQ(Page->Module().Tc, before.Tc);
        EXPECT_EQ(Page->Module().G, before.G);
        EXPECT_EQ(Grid->ModuleDrawn().Substrings, before.Substrings);
        EXPECT_EQ(Page->Result().Maximum.P, P);
        // Put right again, the box applies and the message goes.
        Find<QLineEdit>(c.box)->setText(c.box == std::string("ArrayBoxTc") ? "25" : "20, 20, 20");
        EXPECT_EQ(Find<QLabel>("ArrayMessageModule")->text(), "");
    }
}

// The lab window with its module page and shading page wired together.
class ShadingInWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PreviousSource = SetDecimalSymbolSource([] { return QString("."); });
        ReadDecimalSeparator();
        Window = std::make_unique<TLabWindow>();
        Window->show();
        Shading = Window->findChild<TArrayPage*>();
        ModulePage = Window->findChild<TModulePage*>();
        ASSERT_NE(Shading, nullptr);
        ASSERT_NE(ModulePage, nullptr);
    }
    void TearDown() override
    {
        Window.reset();
        SetDecimalSymbolSource(PreviousSource);
        ReadDecimalSeparator();
    }

    template <class T>
    T* Find(const QString& name) const
    {
        T* found = Window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    void UseModulePage() { QTest::mouseClick(Find<QPushButton>("ArrayButtonUseModule"), Qt::LeftButton); }
    QString Message() const { return Find<QLabel>("ArrayMessageModule")->text(); }

    TDecimalSymbolSource PreviousSource;
    std::unique_ptr<TLabWindow> Window;
    TArrayPage* Shading = nullptr;
    TModulePage* ModulePage = nullptr;
};

TEST_F(ShadingInWindowTest, TheModulePagesModuleIsTakenInTheSubstringsOfTheBox)
{
    // The module page starts with 18 cells; the box still says 60.
    UseModulePage();
    EXPECT_EQ(Message(), "The substrings box: the substrings hold 60 cells, the module has 18 (Ns).");
    EXPECT_EQ(Shading->Module().G.size(), 60u);

    Retype(Find<QLineEdit>("ArrayBoxSubstrings"), "9, 9");
    EXPECT_EQ(Message(), "");
    const TShadedModule& m = Shading->Module();
    const TModuleParameters taken = ModulePage->BoxModule();
    EXPECT_EQ(m.Module.IL_ref, taken.IL_ref);
    EXPECT_EQ(m.Module.I0_ref, taken.I0_ref);
    EXPECT_EQ(m.Module.Rs, taken.Rs);
    EXPECT_EQ(m.Module.a_ref, taken.a_ref);
    EXPECT_EQ(m.Module.Ns, 18);
    EXPECT_EQ(m.Substrings, (std::vector<int>{9, 9}));
    EXPECT_EQ(m.G, std::vector<double>(18, 1000.0));
    EXPECT_EQ(Find<QLabel>("ArrayModuleName")->text(), "The module page's module of 18 cells");
    auto* grid = Find<TModuleGrid>("ArrayGrid");
    EXPECT_EQ(grid->ModuleDrawn().G.size(), 18u);
    EXPECT_EQ(grid->ConductingDrawn().size(), 2u);
    ExpectCurveOfModule(*Shading);
    // Unshaded, the module's cells make the module page's module: the same
    // Voc but for the breakdown term's small share of the shunt current,
    // which the module page's model leaves out.
    EXPECT_NEAR(Shading->Result().Voc, ModulePage->Shown()->Diode.Voc, 1e-6 * Shading->Result().Voc);

    // Shaded cells keep their sun when the next module has as many cells,
    // and start in full sun when it has another number.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->CellRect(4).center());
    EXPECT_EQ(Shading->Module().G[4], 200);
    Find<QLineEdit>("ModuleBoxRs")->setText("0.2");
    UseModulePage();
    EXPECT_EQ(Shading->Module().Module.Rs, 0.2);
    EXPECT_EQ(Shading->Module().G[4], 200);
    ExpectCurveOfModule(*Shading);
    Find<QLineEdit>("ModuleBoxNs")->setText("24");
    UseModulePage();
    Retype(Find<QLineEdit>("ArrayBoxSubstrings"), "12 12");
    EXPECT_EQ(Shading->Module().G, std::vector<double>(24, 1000.0));
    ExpectCurveOfModule(*Shading);
}

// A thin-film .PAN module, with its recombination loss, is shaded as any
// other: its one bypass diode gives one substring of its 264 cells.
TEST_F(ShadingInWindowTest, AThinFilmPanModuleIsShaded)
{
    ASSERT_TRUE(ModulePage->LoadPan(QString(ORISELLE_PAN_FIXTURES) + "/cdte264.PAN"));
    UseModulePage();
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(Shading->Module().Substrings, (std::vector<int>{264}));
    EXPECT_GT(Shading->Module().Module.Pvsyst.D2MuTau, 0);
    // Unshaded, its Voc is the file's but for the breakdown term's share.
    EXPECT_NEAR(Shading->Result().Voc, 225.4, 1e-6 * 225.4);
    ExpectCurveOfModule(*Shading);
}

TEST_F(ShadingInWindowTest, AModulePageThatCannotBeReadIsNamedAndTheModuleShownStays)
{
    struct TCase {
        const char* box;
        const char* text;
        const char* message;
    };
    const TCase cases[] = {
        {"ModuleBoxRs", "abc",
         "The module page's boxes cannot be used: the Rs box: Rs must be a number, not \"abc\""},
        {"ModuleBoxIL_ref", "-1", "The module page's boxes cannot be used: the IL_ref box: "},
        {"ModuleBoxNs", "2.5", "The module page's boxes cannot be used: the Ns box: "},
        {"ModuleBoxNp", "2", "The module page's Np box: this page draws one string of cells, so Np must be 1, not 2."},
        {"ModuleBoxNs", "500", "The module page's Ns box: 500 cells are more than the 400 this page draws."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        QLineEdit* box = Find<QLineEdit>(c.box);
        const QString good = box->text();
        box->setText(c.text);
        UseModulePage();
        EXPECT_TRUE(Message().startsWith(QString::fromUtf8(c.message))) << Message().toStdString();
        EXPECT_EQ(Shading->Module().G.size(), 60u);
        EXPECT_EQ(Shading->Module().Module.Ns, 60);
        EXPECT_EQ(Find<QLabel>("ArrayModuleName")->text(), "The built-in module of 60 cells");
        box->setText(good);
    }
}

TEST(ArrayPageInWindow, TheLabHasTheShadingPage)
{
    TLabWindow window;
    auto* pages = window.findChild<QTabWidget*>("LabPages");
    ASSERT_NE(pages, nullptr);
    EXPECT_NE(pages->findChild<TArrayPage*>(), nullptr);
}

// The drawing's columns: whole substrings per column where the counts
// allow it.
TEST(ShadedModuleGrid, RowsFollowTheSubstrings)
{
    struct TCase {
        std::vector<int> substrings;
        int rows;
    };
    const TCase cases[] = {{{20, 20, 20}, 10}, {{24, 24, 24}, 12}, {{18}, 9},         {{48, 48, 48}, 12},
                           {{30, 30}, 10},     {{1, 1, 1}, 3},     {{23, 37}, 12},    {{13}, 10},
                           {{7, 7}, 7},        {{1}, 1},           {{400}, 10}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.substrings.size());
        EXPECT_EQ(GridRows(c.substrings), c.rows) << c.substrings[0];
    }
}

TEST(ShadedModuleArrangement, ReadsCountsAndRefusesWhatDoesNotFit)
{
    EXPECT_EQ(ReadSubstrings(" 20,20 ,20 "), (std::vector<int>{20, 20, 20}));
    EXPECT_EQ(ReadSubstrings("20\t20  20"), (std::vector<int>{20, 20, 20}));
    EXPECT_EQ(ReadSubstrings("007"), (std::vector<int>{7}));
    EXPECT_EQ(ReadSubstrings("400"), (std::vector<int>{400}));
    EXPECT_EQ(ReadCellTemperature(" 37,5 ", ','), 37.5);

    const TShadedModule start = DefaultShadedModule();
    TModuleParameters module = start.Module;
    const auto problem = [&](const TModuleParameters& m, std::vector<int> substrings, double Tc) {
        try {
            ArrangeShadedModule(m, substrings, Tc, start);
        } catch (const EShadingInput& e) {
            return std::pair(e.Input, e.Problem);
        }
        return std::pair(TShadingInput::Module, TShadingProblem::NoCounts);
    };
    EXPECT_EQ(problem(module, {20, 20}, 25), std::pair(TShadingInput::Substrings, TShadingProblem::CellsDiffer));
    EXPECT_EQ(problem(module, {60}, -300), std::pair(TShadingInput::Temperature, TShadingProblem::OutsideModel));
    EXPECT_EQ(problem(module, {60}, std::numeric_limits<double>::infinity()),
              std::pair(TShadingInput::Temperature, TShadingProblem::OutsideModel));
    module.Np = 2;
    EXPECT_EQ(problem(module, {60}, 25), std::pair(TShadingInput::Module, TShadingProblem::ParallelStrings));
    module.Np = 1;
    module.Ns = 401;
    EXPECT_EQ(problem(module, {401}, 25), std::pair(TShadingInput::Module, TShadingProblem::TooManyCells));
}

}  // namespace
