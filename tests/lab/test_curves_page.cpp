// The curves page: a file of many module curves listed and fitted, the
// chosen curve with its fit, a fitted quantity against G or Tc, and the
// curves translated to another condition.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <fstream>
#include <sstream>

#include "core/diode.h"
#include "lab/curve_set_model.h"
#include "lab/curves_page.h"
#include "lab/model_fit_window.h"
#include "lab/translate_window.h"
#include "tests/fit/model_curves.h"
#include "text/cell_texts.h"

namespace {

// A 36-cell module's exact curves at several conditions: IL in proportion
// to G, a in proportion to the absolute temperature.
struct TKnownModule {
    double IL = 5, I0 = 1e-9, Rs = 0.3, Rsh = 300, aPerKelvin = 1.6 / 298.15;
    TDiodeParameters At(double G, double Tc) const
    {
        return {IL * G / 1000, I0 * std::pow((Tc + 273.15) / 298.15, 3), Rs, Rsh, aPerKelvin * (Tc + 273.15)};
    }
};

std::string CurvesCsv(const std::vector<std::pair<double, double>>& conditions, bool withConditions = true)
{
    const TKnownModule module;
    std::ostringstream csv;
    csv << (withConditions ? "curve,V,I,G,Tc\n" : "curve,V,I\n");
    for (const auto& [G, Tc] : conditions) {
        const TDiodeParameters d = module.At(G, Tc);
        for (int k = 0; k <= 40; ++k) {
            const double V = -1 + 41.0 * k / 40;
            csv << "G" << G << "T" << Tc << ',' << RoundTripText(V) << ',' << RoundTripText(ExactCurrent(d, V));
            if (withConditions)
                csv << ',' << G << ',' << Tc;
            csv << '\n';
        }
    }
    return csv.str();
}

class CurvesPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Page = std::make_unique<TCurvesPage>();
        Page->resize(1180, 700);
        Page->show();
    }

    QString Write(const std::string& name, const std::string& content)
    {
        const QString path = Dir.filePath(QString::fromStdString(name));
        std::ofstream(path.toStdString(), std::ios::binary) << content;
        return path;
    }

    template <class T>
    T* Find(const char* name)
    {
        auto* widget = Page->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    void TypeNs(const QString& text)
    {
        auto* box = Find<QLineEdit>("CurvesBoxNs");
        box->setText(text);
        emit box->editingFinished();
    }

    void WaitForFits()
    {
        if (!Page->FitsRunning())
            return;
        QSignalSpy done(Page.get(), &TCurvesPage::FitsFinished);
        ASSERT_TRUE(done.wait(60000));
    }

    QTemporaryDir Dir;
    std::unique_ptr<TCurvesPage> Page;
};

// A series of a chart view by its name: series live in the chart's scene.
QScatterSeries* SeriesOf(QWidget* parent, const char* view, const char* name)
{
    auto* chartView = parent->findChild<QChartView*>(view);
    if (!chartView)
        return nullptr;
    for (QAbstractSeries* series : chartView->chart()->series())
        if (series->objectName() == name)
            return qobject_cast<QScatterSeries*>(series);
    return nullptr;
}

const std::vector<std::pair<double, double>> Grid{{200, 25}, {600, 25}, {1000, 25}, {1000, 50}, {800, 10}};

TEST_F(CurvesPageTest, ACurveFileIsListedThenEveryCurveIsFittedOnceNsIsGiven)
{
    ASSERT_TRUE(Page->LoadCurves(Write("set.csv", CurvesCsv(Grid)))) << Find<QLabel>("CurvesFile")->text().toStdString();
    auto* table = Find<QTableWidget>("CurveTable");
    ASSERT_EQ(table->rowCount(), 5);
    EXPECT_EQ(table->item(3, 0)->text(), "G1000T50");
    EXPECT_EQ(table->item(3, 1)->text(), "1000");
    EXPECT_EQ(table->item(3, 2)->text(), "50");
    EXPECT_EQ(table->item(3, 3)->text(), "41");
    // Without Ns there is no module fit to give.
    EXPECT_FALSE(Page->FitsRunning());
    EXPECT_TRUE(Find<QLabel>("CurvesFitMessage")->text().contains("Ns"));

    TypeNs("36");
    WaitForFits();
    ASSERT_EQ(Page->Fits().size(), 5u);
    const TKnownModule module;
    for (std::size_t k = 0; k < Grid.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(Page->Fits()[k] && Page->Fits()[k]->Module) << Page->Fits()[k]->Failure;
        const TModuleFitValues& p = Page->Fits()[k]->Module->Parameters;
        const TDiodeParameters d = module.At(Grid[k].first, Grid[k].second);
        EXPECT_NEAR(p.Rs, d.Rs, 1e-6 * d.Rs);
        EXPECT_NEAR(p.a, d.a, 1e-6 * d.a);
        EXPECT_FALSE(table->item(static_cast<int>(k), 8)->text().isEmpty());  // Rs shown
    }
    EXPECT_TRUE(Find<QLabel>("CurvesFitMessage")->text().startsWith("5 curves fitted"));

    // Choosing a row draws that curve and its fit.
    table->setCurrentCell(2, 0);
    EXPECT_EQ(Page->ChosenCurve(), 2);
}

TEST_F(CurvesPageTest, TheScatterPlotShowsTheChosenQuantityAgainstGOrTc)
{
    ASSERT_TRUE(Page->LoadCurves(Write("set.csv", CurvesCsv(Grid))));
    TypeNs("36");
    WaitForFits();
    auto* series = SeriesOf(Page.get(), "ScatterView", "ScatterSeries");
    ASSERT_NE(series, nullptr);
    Find<QComboBox>("ScatterQuantity")->setCurrentIndex(static_cast<int>(TFittedQuantity::IL));
    Find<QComboBox>("ScatterAgainst")->setCurrentIndex(0);
    series = SeriesOf(Page.get(), "ScatterView", "ScatterSeries");
    ASSERT_EQ(series->count(), 5);
    for (int k = 0; k < 5; ++k) {
        // IL follows G: the fitted IL over G is the module's IL per 1000 W/m².
        EXPECT_EQ(series->at(k).x(), Grid[static_cast<std::size_t>(k)].first);
        EXPECT_NEAR(series->at(k).y() / series->at(k).x(), 5.0 / 1000, 1e-8);
    }
    Find<QComboBox>("ScatterAgainst")->setCurrentIndex(1);
    series = SeriesOf(Page.get(), "ScatterView", "ScatterSeries");
    ASSERT_EQ(series->count(), 5);
    EXPECT_EQ(series->at(3).x(), 50);
}

TEST_F(CurvesPageTest, CurvesTheFileGivesNoConditionTakeThePagesAndBadFilesLeaveThePageAsItWas)
{
    // Without G and Tc columns, Tc comes from the box.
    ASSERT_TRUE(Page->LoadCurves(Write("bare.csv", CurvesCsv({{1000, 25}, {500, 25}}, false))));
    Find<QLineEdit>("CurvesBoxTc")->setText("25");
    TypeNs("36");
    WaitForFits();
    ASSERT_TRUE(Page->Fits()[0] && Page->Fits()[0]->Module);
    EXPECT_EQ(Page->Fits()[0]->Tc, 25);
    EXPECT_NEAR(Page->Fits()[0]->Module->Parameters.n, 1.6 / (36 * 0.025693), 1e-3);

    struct TCase {
        const char* name;
        std::string content;
        const char* says;
    };
    const TCase cases[] = {
        {"empty.csv", "", "empty"},
        {"header.csv", "curve,V\na,1\n", "I"},
        {"words.csv", "V,I\nx,1\n", "line 2"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Page->LoadCurves(Write(c.name, c.content)));
        EXPECT_TRUE(Find<QLabel>("CurvesFile")->text().contains(c.says)) << Find<QLabel>("CurvesFile")->text().toStdString();
        EXPECT_EQ(Page->Curves().size(), 2u);  // the file before stays
    }
    EXPECT_FALSE(Page->LoadCurves(Dir.path()));

    // A bad Ns is refused beside its box and fits nothing.
    for (const char* text : {"0", "2.5", "x"}) {
        SCOPED_TRACE(text);
        Find<QLineEdit>("CurvesBoxNs")->setText(text);
        EXPECT_FALSE(Page->FitAll());
        EXPECT_FALSE(Page->FitsRunning());
    }
}

TEST_F(CurvesPageTest, ACurveThatCannotBeFittedIsNamedInItsRowAndTheOthersAreFitted)
{
    std::string csv = CurvesCsv({{1000, 25}});
    csv += "flat,0,-1,1000,25\nflat,1,-1,1000,25\nflat,2,-1,1000,25\n";
    ASSERT_TRUE(Page->LoadCurves(Write("mixed.csv", csv)));
    TypeNs("36");
    WaitForFits();
    auto* table = Find<QTableWidget>("CurveTable");
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_TRUE(Page->Fits()[0]->Module.has_value());
    EXPECT_FALSE(Page->Fits()[1]->Module.has_value());
    EXPECT_TRUE(table->item(1, table->columnCount() - 1)->text().contains("line"));
    EXPECT_TRUE(Find<QLabel>("CurvesFitMessage")->text().contains("1 could not be fitted"));
}

// The translation window: the set's maximum powers agree at the target
// when the coefficients are those of the curves.
TEST_F(CurvesPageTest, TranslatedSetsShowTheirMaximumPowersSideBySide)
{
    // Five irradiances at one temperature: procedure 1 needs only Rs there
    // (α, β and κ act through temperature differences, which are zero).
    const std::vector<std::pair<double, double>> set{{700, 25}, {800, 25}, {900, 25}, {1000, 25}, {1100, 25}};
    ASSERT_TRUE(Page->LoadCurves(Write("set.csv", CurvesCsv(set))));
    TTranslateWindow* window = Page->OpenTranslate();
    ASSERT_NE(window, nullptr);
    const auto box = [&](const char* name) { return window->findChild<QLineEdit*>(name); };
    window->SetProcedure(TTranslationProcedure::One);
    for (const char* name : {"Coefficientalpha", "Coefficientbeta", "Coefficientkappa"})
        box(name)->setText("0");

    // A coefficient missing is named and marked; nothing is translated.
    box("CoefficientRs")->clear();
    EXPECT_FALSE(window->TranslateCurves());
    EXPECT_TRUE(window->findChild<QLabel*>("TranslateMessage")->text().contains("Rs"));
    EXPECT_TRUE(box("CoefficientRs")->property("invalid").toBool());
    EXPECT_TRUE(window->Translated().empty());

    // Determined from the set: the maximum powers at 1000 W/m² agree.
    ASSERT_TRUE(window->DetermineFromCurves());
    EXPECT_FALSE(box("CoefficientRs")->text().isEmpty());
    ASSERT_TRUE(window->TranslateCurves());
    ASSERT_EQ(window->Translated().size(), 5u);
    const TPmaxAgreement agreement = PmaxAgreement(window->Translated());
    EXPECT_EQ(agreement.Curves, 5u);
    EXPECT_LT(agreement.Spread, 0.5);
    const TLabTranslated& at1000 = window->Translated()[3];
    ASSERT_TRUE(at1000.Figures);
    // The curve already at the target comes back as it was measured.
    EXPECT_NEAR(at1000.Figures->Pmax, at1000.MeasuredFigures->Pmax, 1e-12 * at1000.MeasuredFigures->Pmax);
    auto* pmax = SeriesOf(window, "PmaxView", "PmaxSeries");
    ASSERT_NE(pmax, nullptr);
    EXPECT_EQ(pmax->count(), 5);
    auto* table = window->findChild<QTableWidget*>("TranslatedTable");
    EXPECT_FALSE(table->item(0, 4)->text().isEmpty());
    EXPECT_TRUE(window->findChild<QLabel*>("PmaxAgreement")->text().contains("5 curves"));
    window->ChooseCurve(1);
    EXPECT_TRUE(window->findChild<QLabel*>("TranslatedFigures")->text().contains("Pmax"));

    // A target the procedure refuses is said and marked.
    box("TargetG")->setText("0");
    EXPECT_FALSE(window->TranslateCurves());
    EXPECT_TRUE(box("TargetG")->property("invalid").toBool());
    box("TargetG")->setText("20000");
    EXPECT_FALSE(window->TranslateCurves());
}

// "Model from curves…": the joint fit of the loaded curves, its error
// plots, and the model put where the page is told to put it.
TEST_F(CurvesPageTest, AModelFittedFromTheCurvesGivesTheModuleBackAndGoesToTheModulePage)
{
    std::optional<TModuleParameters> used;
    Page->SetModelTarget([&](const TModuleParameters& module, const QString&) { used = module; });
    // Without Ns there is no model to fit.
    ASSERT_TRUE(Page->LoadCurves(Write("set.csv", CurvesCsv(Grid))));
    EXPECT_EQ(Page->OpenModelFit(), nullptr);
    EXPECT_TRUE(Find<QLabel>("CurvesFitMessage")->text().contains("Ns"));
    Find<QLineEdit>("CurvesBoxNs")->setText("60");
    TModelFitWindow* window = Page->OpenModelFit();
    ASSERT_NE(window, nullptr);

    // The window fits whatever curves it is given: a known module's.
    const TModuleParameters truth = fit_test::DeSotoTruth();
    window->SetCurves(fit_test::ModelCurves(truth, 4, 3, 40), 60, "known");
    window->SetForm(TModelForm::DeSoto);
    QSignalSpy done(window, &TModelFitWindow::ModelFitFinished);
    ASSERT_TRUE(window->FitModelNow());
    EXPECT_FALSE(window->FitModelNow());  // not twice at once
    ASSERT_TRUE(done.wait(120000));
    ASSERT_TRUE(window->Result().has_value()) << window->findChild<QLabel*>("ModelMessage")->text().toStdString();
    const TModuleParameters& fitted = window->Result()->Module;
    EXPECT_NEAR(fitted.IL_ref, truth.IL_ref, 1e-6 * truth.IL_ref);
    EXPECT_NEAR(fitted.Rs, truth.Rs, 1e-6 * truth.Rs);
    EXPECT_NEAR(fitted.a_ref, truth.a_ref, 1e-6 * truth.a_ref);
    for (const char* view : {"ModelErrorByG", "ModelErrorByTc"})
        EXPECT_EQ(SeriesOf(window, view, "PmaxErrorSeries")->count(), 12) << view;
    auto* table = window->findChild<QTableWidget*>("ModelParameters");
    EXPECT_EQ(table->rowCount(), static_cast<int>(window->Result()->Parameters.size()));
    EXPECT_TRUE(window->findChild<QLabel*>("ModelErrors")->text().contains("Pmax: RMS"));

    ASSERT_TRUE(window->UseModel());
    ASSERT_TRUE(used.has_value());
    EXPECT_EQ(used->IL_ref, fitted.IL_ref);
    EXPECT_EQ(used->Ns, 60);

    // Fewer curves than a model needs: said, and nothing to use.
    window->SetCurves(fit_test::ModelCurves(truth, 2, 1, 40), 60, "two");
    ASSERT_TRUE(window->FitModelNow());
    ASSERT_TRUE(done.wait(120000));
    EXPECT_FALSE(window->Result().has_value());
    EXPECT_TRUE(window->findChild<QLabel*>("ModelMessage")->text().startsWith("The model could not be fitted"));
    EXPECT_FALSE(window->UseModel());
}

}  // namespace

// The plain model below the page.
TEST(CurveSetModel, CoefficientTextsReadBackAndRelativeOnesTakePercentPerKelvin)
{
    struct TCase {
        std::array<std::string, 9> texts;
        char separator;
        double TTranslationCoefficients::*field;
        double value;
    };
    const TCase cases[] = {
        {{"0.004", "", "", "", "", "", "", "", ""}, '.', &TTranslationCoefficients::Alpha, 0.004},
        {{"0.05 %/K", "", "", "", "", "", "", "", ""}, '.', &TTranslationCoefficients::AlphaRelative, 0.0005},
        {{"", "-0,3%/K", "", "", "", "", "", "", ""}, ',', &TTranslationCoefficients::BetaRelative, -0.003},
        {{"", "", "0,25", "", "", "", "", "", ""}, ',', &TTranslationCoefficients::Rs, 0.25},
        {{"", "", "", "", "", "", "", "", ""}, '.', &TTranslationCoefficients::Epsilon, SiliconEpsilon},
    };
    for (const TCase& c : cases) {
        const TTranslationCoefficients k = CoefficientsOfTexts(c.texts, c.separator);
        EXPECT_NEAR(k.*c.field, c.value, 1e-15);
    }
    try {
        CoefficientsOfTexts({"", "", "", "abc", "", "", "", "", ""}, '.');
        FAIL() << "a word for κ was taken";
    } catch (const ETranslationError& e) {
        EXPECT_EQ(e.Name, "kappa");
    }
    // What the boxes show reads back to the same coefficients.
    TTranslationCoefficients k;
    k.AlphaRelative = 0.000512;
    k.BetaRelative = -0.0031;
    k.Rs = 0.2158;
    k.A = 0.0428;
    const auto texts = CoefficientTexts(k, TTranslationProcedure::Two2009, '.');
    const TTranslationCoefficients back = CoefficientsOfTexts(texts, '.');
    EXPECT_DOUBLE_EQ(back.AlphaRelative, k.AlphaRelative);
    EXPECT_DOUBLE_EQ(back.BetaRelative, k.BetaRelative);
    EXPECT_EQ(back.Rs, k.Rs);
    EXPECT_EQ(back.A, k.A);
}

TEST(CurveSetModel, ASingleCurveFileIsOneCurveAndACurveWithoutConditionIsNotTranslated)
{
    std::istringstream single("V,I\n0,5\n10,4\n20,0\n21,-1\n");
    const TLabCurveFile file = ReadLabCurves(single, "one.csv");
    ASSERT_TRUE(file.Single);
    ASSERT_EQ(file.Curves.size(), 1u);
    EXPECT_EQ(file.Curves[0].Name, "one.csv");
    EXPECT_EQ(file.Curves[0].Points[0].I, -5);  // load convention, as the fit takes it

    TTranslationCoefficients k;
    k.Alpha = 0;
    k.Beta = 0;
    k.Rs = 0;
    k.Kappa = 0;
    const auto none = TranslateLabCurves(file.Curves, {}, {1000, 25}, TTranslationProcedure::One, k);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_NE(none[0].Failure.find("no irradiance"), std::string::npos);
    TLabCurveSettings page;
    page.G = 500;
    page.Tc = 25;
    const auto translated = TranslateLabCurves(file.Curves, page, {1000, 25}, TTranslationProcedure::One, k);
    ASSERT_TRUE(translated[0].Figures);
    EXPECT_DOUBLE_EQ(translated[0].Figures->Isc, 10);  // Isc doubled with G
}
