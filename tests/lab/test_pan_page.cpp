#include <QLabel>
#include <QLineEdit>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "lab/module_page.h"

namespace {

using ::testing::HasSubstr;

QString FixturePath(const char* name) { return QString(ORISELLE_PAN_FIXTURES) + "/" + name; }

// An opened .PAN module is the page's module, with its substrings, until a
// box is edited; a file that cannot be read leaves the page's module as it
// was and says why.
TEST(ModulePagePan, OpensAPanModuleUntilABoxIsEdited)
{
    TModulePage page;
    auto* label = page.findChild<QLabel*>("PanModule");
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(page.LoadPan(FixturePath("missing.PAN")));
    EXPECT_THAT(label->text().toStdString(), HasSubstr("missing.PAN cannot be shown"));
    EXPECT_EQ(page.BoxModule().Model, TModuleModel::DeSoto);

    ASSERT_TRUE(page.LoadPan(FixturePath("mono60.PAN")));
    EXPECT_EQ(page.BoxModule().Model, TModuleModel::Pvsyst);
    EXPECT_EQ(page.BoxModule().Ns, 60);
    EXPECT_EQ(page.PanSubstrings(), (std::vector<int>{20, 20, 20}));
    EXPECT_THAT(label->text().toStdString(), HasSubstr("OT-60M 270"));
    EXPECT_THAT(label->text().toStdString(), HasSubstr("the file gives 270.00 W"));
    ASSERT_TRUE(page.Shown());
    EXPECT_NEAR(page.Shown()->Diode.Isc, 9.113, 1e-9);

    page.findChild<QLineEdit*>("ModuleBoxRs")->setText("0.1");
    EXPECT_EQ(page.BoxModule().Model, TModuleModel::DeSoto);
    EXPECT_TRUE(page.PanSubstrings().empty());
}

}  // namespace
