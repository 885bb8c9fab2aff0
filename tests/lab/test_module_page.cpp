#include <QChartView>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <memory>
#include <gtest/gtest.h>

#include "desktop/decimal_separator.h"
#include "lab/datasheet_form.h"
#include "lab/lab_window.h"
#include "lab/module_model.h"
#include "lab/module_page.h"
#include "lab/lab_chart.h"
#include "tests/lab/chart_checks.h"

namespace {

using ::testing::HasSubstr;

std::array<std::string, 10> StartTexts()
{
    std::array<std::string, 10> texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = ModuleStartTexts[i];
    return texts;
}

TEST(ModuleModel, BoxesReadLikeADescriptionAndAnEmptyBoxIsNotGiven)
{
    const TModuleParameters m = ModuleFromBoxes(StartTexts(), "CdTe", '.');
    EXPECT_EQ(m.IL_ref, 7.545);
    EXPECT_EQ(m.Ns, 18);
    EXPECT_EQ(m.Area, 0.67);
    EXPECT_EQ(m.EgRef, 1.475);

    std::array<std::string, 10> texts = StartTexts();
    texts[9] = " ";
    EXPECT_TRUE(std::isnan(ModuleFromBoxes(texts, "c-Si", '.').Area));
    texts[0] = "";
    EXPECT_THAT([&] { ModuleFromBoxes(texts, "c-Si", '.'); },
                ::testing::ThrowsMessage<EModuleDescriptionError>(HasSubstr("lacks IL_ref")));
    texts[0] = "7,5x";
    EXPECT_THAT([&] { ModuleFromBoxes(texts, "c-Si", ','); },
                ::testing::ThrowsMessage<EModuleDescriptionError>(HasSubstr("the IL_ref box: IL_ref must be a number")));
}

TEST(ModuleModel, CurveStartsAtIscAndEndsPastVoc)
{
    const TModuleParameters m = ModuleFromBoxes(StartTexts(), "c-Si", '.');
    const TModuleFigures f = ModuleFigures(m, {800, 50});
    const TModuleCurve curve = ModuleCurveAt(m, {800, 50}, 101);
    ASSERT_EQ(curve.V.size(), 101u);
    EXPECT_EQ(curve.V.front(), 0);
    EXPECT_EQ(curve.I.front(), f.Diode.Isc);
    EXPECT_DOUBLE_EQ(curve.V.back(), 1.05 * f.Diode.Voc);
    EXPECT_LT(curve.I.back(), 0);
}

TEST(ModuleModel, FamiliesVaryOneQuantityAtTheOtherCurrentValue)
{
    const std::vector<TOperatingCondition> irradiances = FamilyConditions(TFamily::Irradiance, {700, 40});
    ASSERT_EQ(irradiances.size(), 6u);
    EXPECT_EQ(irradiances.front().G, 200);
    EXPECT_EQ(irradiances.back().G, 1200);
    EXPECT_EQ(irradiances.back().Tc, 40);
    const std::vector<TOperatingCondition> temperatures = FamilyConditions(TFamily::Temperature, {700, 40});
    ASSERT_EQ(temperatures.size(), 5u);
    EXPECT_EQ(temperatures.front().Tc, -25);
    EXPECT_EQ(temperatures.back().G, 700);
    EXPECT_TRUE(FamilyConditions(TFamily::None, {700, 40}).empty());
}

class ModulePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = SetDecimalSymbolSource([] { return QString("."); });
        ReadDecimalSeparator();
        page = std::make_unique<TModulePage>();
    }
    void TearDown() override
    {
        SetDecimalSymbolSource(previous);
        ReadDecimalSeparator();
    }
    template <class T>
    T* Find(const QString& name)
    {
        T* widget = page->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    QChart* Chart() { return Find<QChartView>("ChartView")->chart(); }
    // The chart's series of this objectName, or null.
    template <class T = QLineSeries>
    T* Series(const QString& name)
    {
        for (QAbstractSeries* series : Chart()->series())
            if (series->objectName() == name)
                return qobject_cast<T*>(series);
        return nullptr;
    }
    // Where in the drawing order a series comes: later is on top.
    qsizetype Layer(const QString& name) { return Chart()->series().indexOf(Series<QAbstractSeries>(name)); }
    void Type(const char* box, const QString& text)
    {
        QLineEdit* edit = Find<QLineEdit>(QString("ModuleBox") + box);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    QStringList MarkedBoxes()
    {
        QStringList marked;
        for (std::string_view key : ModuleBoxKeys)
            if (Find<QLineEdit>("ModuleBox" + QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())))
                    ->property("invalid")
                    .toBool())
                marked << QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
        return marked;
    }
    QString Figure(const char* name) { return Find<QLabel>(QString("ModuleFigure") + name)->text(); }

    TDecimalSymbolSource previous;
    std::unique_ptr<TModulePage> page;
};

TEST_F(ModulePageTest, ShowsTheFiguresAtTheConditionOfTheSliders)
{
    Find<QSlider>("IrradianceSlider")->setValue(800);
    EXPECT_EQ(Find<QDoubleSpinBox>("IrradianceBox")->value(), 800);
    Find<QDoubleSpinBox>("TemperatureBox")->setValue(50);
    EXPECT_EQ(Find<QSlider>("TemperatureSlider")->value(), 50);
    // The start boxes are the README's example module; its figures there
    // at 800 W/m² and 50 °C, as the command line prints them.
    const std::array<const char*, 9> expected{"6.0606474", "9.17712", "38.76531", "0.69698", "7.23233",
                                              "5.3178",    "7.28973", "0.18476",  "19.74378"};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Figure(std::string(ModuleFigureNames[i]).c_str()).toStdString(), expected[i])
            << ModuleFigureNames[i];
    EXPECT_EQ(Series("IvSeries")->count(), 201);
}

TEST_F(ModulePageTest, TheChartShowsPowerAndTheMarksOnRoundTicksAtEveryCondition)
{
    struct TCase {
        double G, Tc;
        TFamily family;
    };
    for (const TCase& c : {TCase{1000, 25, TFamily::None}, TCase{800, 50, TFamily::Irradiance},
                           TCase{137, -33, TFamily::Temperature}, TCase{1400, 90, TFamily::Irradiance},
                           TCase{0, 25, TFamily::None}}) {
        SCOPED_TRACE(testing::Message() << c.G << " W/m², " << c.Tc << " °C");
        Find<QDoubleSpinBox>("IrradianceBox")->setValue(c.G);
        Find<QDoubleSpinBox>("TemperatureBox")->setValue(c.Tc);
        Find<QComboBox>("FamilyChoice")->setCurrentIndex(static_cast<int>(c.family));
        lab_test::ExpectRoundTicks(*Chart());
        const TDiodeFigures& f = page->Shown()->Diode;
        const QList<QPointF> iv = Series("IvSeries")->points();
        const QList<QPointF> pv = Series("PvSeries")->points();
        ASSERT_EQ(pv.size(), iv.size());
        for (qsizetype k = 0; k < iv.size(); k += 50)
            EXPECT_DOUBLE_EQ(pv[k].y(), iv[k].x() * iv[k].y());
        EXPECT_EQ(Series<QScatterSeries>("IscMarker")->points(), (QList<QPointF>{{0, f.Isc}}));
        // A dark module has neither an open circuit nor a maximum to mark.
        const qsizetype marked = c.G > 0 ? 1 : 0;
        EXPECT_EQ(Series<QScatterSeries>("VocMarker")->count(), marked);
        EXPECT_EQ(Series<QScatterSeries>("MppMarker")->count(), marked);
        if (c.G > 0)
            EXPECT_EQ(Series<QScatterSeries>("MppMarker")->at(0), QPointF(f.Vmp, f.Imp));
    }
}

TEST_F(ModulePageTest, DarkModuleHasNoEfficiency)
{
    Find<QSlider>("IrradianceSlider")->setValue(0);
    EXPECT_EQ(Figure("Isc"), "0");
    EXPECT_EQ(Figure("Efficiency"), QString::fromUtf8("\u2014"));
    EXPECT_TRUE(Find<QLabel>("ModuleMessage")->text().isEmpty());
}

TEST_F(ModulePageTest, FamilyDrawsACurvePerConditionWithALegendName)
{
    Find<QComboBox>("FamilyChoice")->setCurrentIndex(static_cast<int>(TFamily::Irradiance));
    QLineSeries* first = Series("FamilySeries0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), QString::fromUtf8("200 W/m²"));
    EXPECT_NE(Series("FamilySeries5"), nullptr);
    Find<QComboBox>("FamilyChoice")->setCurrentIndex(static_cast<int>(TFamily::Temperature));
    EXPECT_EQ(Series("FamilySeries0")->name(), QString::fromUtf8("-25 °C"));
    EXPECT_EQ(Series("FamilySeries5"), nullptr);
    // Each curve in a colour of its own, none the condition's, whose curve
    // is drawn on top of them.
    for (TFamily family : {TFamily::Irradiance, TFamily::Temperature}) {
        Find<QComboBox>("FamilyChoice")->setCurrentIndex(static_cast<int>(family));
        const std::size_t count = FamilyConditions(family, {1000, 25}).size();
        QList<QRgb> colours{Series("IvSeries")->pen().color().rgb()};
        for (std::size_t k = 0; k < count; ++k) {
            const QString name = QString("FamilySeries%1").arg(k);
            ASSERT_NE(Series(name), nullptr) << k;
            EXPECT_FALSE(colours.contains(Series(name)->pen().color().rgb())) << k;
            colours << Series(name)->pen().color().rgb();
            EXPECT_LT(Layer(name), Layer("IvSeries")) << k;
        }
    }
}

TEST(FamilyColours, AreAllDifferentAndNotTheCurves)
{
    for (std::size_t count : {1u, 6u, 8u, 9u, 20u}) {
        SCOPED_TRACE(count);
        std::vector<QColor> colours = FamilyColours(count);
        ASSERT_EQ(colours.size(), count);
        colours.push_back(CurveColour());
        for (std::size_t i = 0; i < colours.size(); ++i)
            for (std::size_t j = i + 1; j < colours.size(); ++j)
                EXPECT_NE(colours[i].rgb(), colours[j].rgb()) << i << " " << j;
    }
}

TEST_F(ModulePageTest, ABadTextIsMarkedOnItsBoxAndNamedInTheMessage)
{
    struct TCase {
        const char* box;
        const char* text;
        const char* message;
    };
    const TCase cases[] = {
        {"IL_ref", "", "lacks IL_ref"},
        {"I0_ref", "abc", "the I0_ref box: I0_ref must be a number"},
        {"Rs", "-1", "Rs must be 0 or greater"},
        {"Ns", "18.5", "the Ns box: Ns must be a whole number"},
        {"Area", "1e999", "the Area box"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.box);
        const QString start = Find<QLineEdit>(QString("ModuleBox") + c.box)->text();
        Find<QLineEdit>(QString("ModuleBox") + c.box)->setText(c.text);
        EXPECT_THAT(Find<QLabel>("ModuleMessage")->text().toStdString(), HasSubstr(c.message));
        EXPECT_EQ(MarkedBoxes(), QStringList{c.box});
        Find<QLineEdit>(QString("ModuleBox") + c.box)->setText(start);
        EXPECT_TRUE(MarkedBoxes().isEmpty());
        EXPECT_TRUE(Find<QLabel>("ModuleMessage")->text().isEmpty());
    }
}

TEST_F(ModulePageTest, ATextRefusedWhileTypedShowsTheModuleOfBeforeTheTyping)
{
    page->show();
    const QString pmax = Figure("Pmax");
    // "0.5x" passes through "0.5", a good text: refused once whole, the
    // figures are the start module's again, not those of "0.5".
    Type("Rs", "0.5");
    EXPECT_NE(Figure("Pmax"), pmax);
    QTest::keyClicks(Find<QLineEdit>("ModuleBoxRs"), "x");
    EXPECT_EQ(MarkedBoxes(), QStringList{"Rs"});
    EXPECT_EQ(Figure("Pmax"), pmax);
    EXPECT_EQ(page->Shown()->Parameters.Rs, 0.094);
}

TEST_F(ModulePageTest, ABadBoxKeepsTheLastGoodFiguresAndSaysWhy)
{
    const QString before = Figure("Pmax");
    QLineEdit* box = Find<QLineEdit>("ModuleBoxRs");
    box->clear();
    QTest::keyClicks(box, "-1");
    EXPECT_EQ(Figure("Pmax"), before);
    EXPECT_THAT(Find<QLabel>("ModuleMessage")->text().toStdString(), HasSubstr("Rs must be 0 or greater"));
    box->setText("0.094");
    EXPECT_TRUE(Find<QLabel>("ModuleMessage")->text().isEmpty());
}

TEST(ModulePageStart, StartTextsReadInTheUsersDecimalSeparator)
{
    const TDecimalSymbolSource previous = SetDecimalSymbolSource([] { return QString(","); });
    ReadDecimalSeparator();
    const TModulePage page;
    SetDecimalSymbolSource(previous);
    ReadDecimalSeparator();
    EXPECT_EQ(page.findChild<QLineEdit*>("ModuleBoxIL_ref")->text(), "7,545");
    EXPECT_TRUE(page.findChild<QLabel*>("ModuleMessage")->text().isEmpty());
    ASSERT_TRUE(page.Shown());
    EXPECT_GT(page.Shown()->Diode.Pmax, 0);
}

// pvlib's published datasheet case (A, V, A/K, V/K) in the form's field
// order, and the texts oriselle-cli prints for its fit.
const std::array<std::string, 8> PvlibDatasheet{"9.43", "38.3", "8.71", "31.0", "60", "0.005658", "-0.13788", ""};
const std::array<const char*, 8> PvlibFitTexts{"9.452324486734849", "3.2246349508199883e-10", "0.2978147244276968",
                                               "125.7987733861534", "1.591288067882245", "0.005658", "0", "60"};

TEST(DatasheetModel, FitsTheTextsAsTheCommandLineDoes)
{
    const TDatasheetFit fit = FitDatasheetTexts(PvlibDatasheet, "c-Si", '.');
    const std::array<std::string, 10> texts = ModuleBoxTextsOfFit(fit, StartTexts(), '.');
    for (std::size_t i = 0; i < PvlibFitTexts.size(); ++i)
        EXPECT_EQ(texts[i], PvlibFitTexts[i]) << ModuleBoxKeys[i];
    // A datasheet gives neither the strings in parallel nor the area.
    EXPECT_EQ(texts[8], ModuleStartTexts[8]);
    EXPECT_EQ(texts[9], ModuleStartTexts[9]);
    EXPECT_TRUE(fit.Warnings.empty());

    // The same values with "," and with the coefficients in %/K of Isc
    // and Voc: the table's unit rule, not a second one.
    std::array<std::string, 8> comma{"9,43", "38,3", "8,71", "31", "60", "0,06 %/K", "-0,36 %/K", "-0,45"};
    const TDatasheetFit percent = FitDatasheetTexts(comma, "CdTe", ',');
    EXPECT_DOUBLE_EQ(percent.AlphaIsc, 0.0006 * 9.43);
    EXPECT_EQ(percent.Bandgap.EgRef, 1.475);
    EXPECT_NE(percent.Adjust, 0);
    EXPECT_EQ(ModuleBoxTextsOfFit(percent, StartTexts(), ',')[0].find('.'), std::string::npos);
}

TEST(DatasheetModel, BadFieldsAreNamed)
{
    struct TCase {
        std::size_t Field;
        const char* Text;
        const char* Named;
        const char* Message;
    };
    const TCase cases[] = {
        {0, "abc", "Isc", "Isc: \"abc\" is not a number"},
        {1, " ", "Voc", "Voc is missing"},
        {2, "9.5", "Imp", "must be below Isc"},
        {4, "60.5", "Ns", "whole number"},
        {5, "0.05 V/K", "alpha_sc", "is not A/K or %/K"},
        {6, "0", "beta_voc", "beta_voc"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        std::array<std::string, 8> texts = PvlibDatasheet;
        texts[c.Field] = c.Text;
        try {
            FitDatasheetTexts(texts, "c-Si", '.');
            ADD_FAILURE() << "no error";
        } catch (const EDatasheetError& e) {
            EXPECT_THAT(e.Field(), HasSubstr(c.Named));
            EXPECT_THAT(e.what(), HasSubstr(c.Message));
        }
    }
}

// The page's "From datasheet…" form, driven as a user would: the texts
// typed, "Fit" pressed; a form that did not close is cancelled.
struct TFormOutcome {
    bool Opened = false;
    bool StayedOpen = false;
    QString Message;
    QStringList Invalid;  // the fields marked
};

class DatasheetFormTest : public ModulePageTest {
protected:
    TFormOutcome RunForm(const std::array<std::string, 8>& texts, const QString& material = "c-Si")
    {
        TFormOutcome outcome;
        QTimer::singleShot(0, page.get(), [&] {
            auto* form = page->findChild<TDatasheetForm*>();
            if (!form)
                return;
            outcome.Opened = true;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                auto* box = form->findChild<QLineEdit*>("DatasheetBox" + QString::fromUtf8(DatasheetFieldKeys[i]));
                QTest::keyClicks(box, QString::fromStdString(texts[i]));
            }
            form->findChild<QComboBox*>("DatasheetMaterial")->setCurrentText(material);
            QTest::mouseClick(form->findChild<QPushButton*>("DatasheetFitButton"), Qt::LeftButton);
            outcome.StayedOpen = form->isVisible();
            outcome.Message = form->findChild<QLabel*>("DatasheetMessage")->text();
            for (std::size_t i = 0; i < texts.size(); ++i) {
                auto* box = form->findChild<QLineEdit*>("DatasheetBox" + QString::fromUtf8(DatasheetFieldKeys[i]));
                if (box->property("invalid").toBool())
                    outcome.Invalid << box->objectName();
            }
            if (form->isVisible())
                form->reject();
        });
        QTest::mouseClick(Find<QPushButton>("FromDatasheetButton"), Qt::LeftButton);
        return outcome;
    }
    std::array<QString, 10> BoxTexts()
    {
        std::array<QString, 10> texts;
        for (std::size_t i = 0; i < texts.size(); ++i)
            texts[i] = Find<QLineEdit>("ModuleBox" + QString::fromUtf8(ModuleBoxKeys[i]))->text();
        return texts;
    }
};

TEST_F(DatasheetFormTest, AFitFillsTheBoxesWithTheCommandLinesTextsAndRecalculates)
{
    EXPECT_EQ(Find<QPushButton>("FromDatasheetButton")->text(), QString::fromUtf8("From datasheet…"));
    Find<QComboBox>("MaterialChoice")->setCurrentText("CdTe");
    const TFormOutcome outcome = RunForm(PvlibDatasheet, "c-Si");
    ASSERT_TRUE(outcome.Opened);
    EXPECT_FALSE(outcome.StayedOpen) << outcome.Message.toStdString();
    const std::array<QString, 10> texts = BoxTexts();
    for (std::size_t i = 0; i < PvlibFitTexts.size(); ++i)
        EXPECT_EQ(texts[i].toStdString(), PvlibFitTexts[i]) << ModuleBoxKeys[i];
    EXPECT_EQ(texts[8].toStdString(), ModuleStartTexts[8]);
    EXPECT_EQ(Find<QComboBox>("MaterialChoice")->currentText(), "c-Si");
    // Recalculated: the datasheet's maximum power at the reference condition.
    ASSERT_TRUE(page->Shown().has_value());
    EXPECT_NEAR(page->Shown()->Diode.Pmax, 31.0 * 8.71, 1e-6);
    EXPECT_FALSE(Find<QLabel>("DatasheetWarning")->isVisibleTo(page.get()));
}

TEST_F(DatasheetFormTest, AnImplausibleCellIsFilledWithTheCommandLinesWarningUntilAnEdit)
{
    std::array<std::string, 8> texts = PvlibDatasheet;
    texts[4] = "10";  // 3.8 V per cell
    const TFormOutcome outcome = RunForm(texts);
    EXPECT_FALSE(outcome.StayedOpen);
    EXPECT_EQ(Find<QLineEdit>("ModuleBoxNs")->text(), "10");
    auto* warning = Find<QLabel>("DatasheetWarning");
    EXPECT_TRUE(warning->isVisibleTo(page.get()));
    EXPECT_THAT(warning->text().toStdString(),
                HasSubstr("the ideality factor per cell, 6.19357, is far outside 0.5…3: check Ns (10 cells for Voc "
                          "38.3 V is 3.83 V per cell)"));
    Find<QLineEdit>("ModuleBoxNs")->setText("60");
    EXPECT_FALSE(warning->isVisibleTo(page.get()));
}

TEST_F(DatasheetFormTest, AFitIsMarkedExactOrNearestWithTheCoefficientMissed)
{
    EXPECT_FALSE(RunForm(PvlibDatasheet).StayedOpen);
    auto* match = Find<QLabel>("DatasheetMatch");
    EXPECT_TRUE(match->isVisibleTo(page.get()));
    EXPECT_THAT(match->text().toStdString(), HasSubstr("exact"));

    // A 72-cell module whose γPmp lies beyond what its βVoc allows: the
    // nearest model, and the warning with the value asked.
    const std::array<std::string, 8> beyond{"9", "49.9", "8.07", "41.5", "80", "0.0081", "-0.17964", "-0.51"};
    EXPECT_FALSE(RunForm(beyond).StayedOpen);
    EXPECT_THAT(match->text().toStdString(), HasSubstr("nearest; gamma_pmp missed"));
    auto* warning = Find<QLabel>("DatasheetWarning");
    EXPECT_TRUE(warning->isVisibleTo(page.get()));
    EXPECT_THAT(warning->text().toStdString(), HasSubstr("-0.51 %/K asked"));
    // An edit makes it another module.
    Find<QLineEdit>("ModuleBoxRs")->setText("0.3");
    EXPECT_FALSE(match->isVisibleTo(page.get()));
    EXPECT_FALSE(warning->isVisibleTo(page.get()));
}

TEST_F(DatasheetFormTest, ABadDatasheetKeepsTheFormOpenAndThePageAsItWas)
{
    struct TCase {
        std::size_t Field;
        const char* Text;
        QStringList Invalid;
        const char* Message;
    };
    const TCase cases[] = {
        {2, "9.5", {"DatasheetBoxImp"}, "Imp 9.5 A must be below Isc 9.43 A"},
        {0, "9.4x", {"DatasheetBoxIsc"}, "Isc: \"9.4x\" is not a number"},
        {3, "", {"DatasheetBoxVmp"}, "Vmp is missing"},
    };
    const std::array<QString, 10> before = BoxTexts();
    const QString pmax = Figure("Pmax");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        std::array<std::string, 8> texts = PvlibDatasheet;
        texts[c.Field] = c.Text;
        const TFormOutcome outcome = RunForm(texts, "CIGS");
        EXPECT_TRUE(outcome.StayedOpen);
        EXPECT_THAT(outcome.Message.toStdString(), HasSubstr(c.Message));
        EXPECT_EQ(outcome.Invalid, c.Invalid);
        EXPECT_EQ(BoxTexts(), before);
        EXPECT_EQ(Find<QComboBox>("MaterialChoice")->currentText(), "c-Si");
        EXPECT_EQ(Figure("Pmax"), pmax);
    }
}

TEST_F(DatasheetFormTest, TheFormAndTheBoxesFollowTheDecimalSeparator)
{
    SetDecimalSymbolSource([] { return QString(","); });
    ReadDecimalSeparator();
    page->DecimalSeparatorChanged();
    // A datasheet has no area: the box keeps its text, here in the same
    // separator.
    Find<QLineEdit>("ModuleBoxArea")->setText("0,67");
    const TFormOutcome refused = RunForm(PvlibDatasheet);
    EXPECT_TRUE(refused.StayedOpen);
    EXPECT_THAT(refused.Message.toStdString(), HasSubstr("Isc: \"9.43\" is not a number"));

    const std::array<std::string, 8> comma{"9,43", "38,3", "8,71", "31,0", "60", "0,005658", "-0,13788", ""};
    EXPECT_FALSE(RunForm(comma).StayedOpen);
    EXPECT_EQ(Find<QLineEdit>("ModuleBoxIL_ref")->text(), "9,452324486734849");
    EXPECT_TRUE(Find<QLabel>("ModuleMessage")->text().isEmpty());
    EXPECT_NEAR(page->Shown()->Diode.Pmax, 31.0 * 8.71, 1e-6);
}

TEST(ModulePageInWindow, OnALowScreenWithAMessageTheBoxesKeepTheirSizeAndAFittedTextFits)
{
    TLabWindow window;
    window.resize(1024, 768);
    window.show();
    auto* pages = window.findChild<QTabWidget*>("LabPages");
    auto* page = qobject_cast<TModulePage*>(pages->widget(1));
    ASSERT_NE(page, nullptr);
    pages->setCurrentWidget(page);
    TDatasheetFit fit = FitDatasheetTexts(PvlibDatasheet, "c-Si", '.');
    fit.I0_ref = 3.0994720318816804e-10;
    page->FillFromDatasheet(fit, "c-Si");
    page->findChild<QLineEdit*>("ModuleBoxRs")->setText("-1");
    QApplication::processEvents();
    ASSERT_TRUE(page->findChild<QLabel*>("ModuleMessage")->isVisible());
    for (std::string_view key : ModuleBoxKeys) {
        auto* box = page->findChild<QLineEdit*>("ModuleBox" + QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
        SCOPED_TRACE(key);
        EXPECT_GE(box->height(), box->minimumSizeHint().height());
        EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->text()) + 8);
    }
    EXPECT_TRUE(page->findChild<QLineEdit*>("ModuleBoxI0_ref")->text().endsWith("e-10"));
}

TEST(ModulePageInWindow, IsATabBesideTheCellPage)
{
    TLabWindow window;
    auto* pages = window.findChild<QTabWidget*>("LabPages");
    ASSERT_NE(pages, nullptr);
    ASSERT_GE(pages->count(), 2);  // the shading page comes after it
    EXPECT_NE(qobject_cast<TModulePage*>(pages->widget(1)), nullptr);
}

}  // namespace
