#include <QChartView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <gmock/gmock.h>
#include <memory>
#include <gtest/gtest.h>

#include "desktop/decimal_separator.h"
#include "lab/lab_window.h"
#include "lab/module_model.h"
#include "lab/module_page.h"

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
    // The chart's series of this objectName, or null.
    QLineSeries* Series(const QString& name)
    {
        for (QAbstractSeries* series : Find<QChartView>("ModuleChartView")->chart()->series())
            if (series->objectName() == name)
                return qobject_cast<QLineSeries*>(series);
        return nullptr;
    }
    QString Figure(const char* name) { return Find<QLabel>(QString("ModuleFigure") + name)->text(); }

    TDecimalSymbolSource previous;
    std::unique_ptr<TModulePage> page;
};

TEST_F(ModulePageTest, ShowsTheFiguresAtTheConditionOfTheSliders)
{
    const TModuleParameters m = ModuleFromBoxes(StartTexts(), "c-Si", '.');
    EXPECT_EQ(Figure("Pmax").toStdString(), FormatModuleFigures(ModuleFigures(m, {1000, 25}), '.')[2]);

    Find<QSlider>("IrradianceSlider")->setValue(800);
    EXPECT_EQ(Find<QDoubleSpinBox>("IrradianceBox")->value(), 800);
    Find<QDoubleSpinBox>("TemperatureBox")->setValue(50);
    EXPECT_EQ(Find<QSlider>("TemperatureSlider")->value(), 50);
    const std::array<std::string, 9> expected = FormatModuleFigures(ModuleFigures(m, {800, 50}), '.');
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Figure(std::string(ModuleFigureNames[i]).c_str()).toStdString(), expected[i]) << i;
    EXPECT_EQ(Series("ModuleIvSeries")->count(), 201);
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

TEST(ModulePageInWindow, IsATabBesideTheCellPage)
{
    TLabWindow window;
    auto* pages = window.findChild<QTabWidget*>("LabPages");
    ASSERT_NE(pages, nullptr);
    ASSERT_GE(pages->count(), 2);  // the shading page comes after it
    EXPECT_NE(qobject_cast<TModulePage*>(pages->widget(1)), nullptr);
}

}  // namespace
