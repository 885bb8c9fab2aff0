// The window against pasted and crafted texts: the failure box shows a
// typed text as typed, and a box takes a text of any length.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "tests/support/window_fixtures.h"

namespace {

class HostileWindow : public WindowTest {
protected:
    static QLineEdit* Edit(const char* name) { return Form1->findChild<QLineEdit*>(name); }
    static void Click() { QTest::mouseClick(Form1->findChild<QPushButton*>("Button1"), Qt::LeftButton); }
};

TEST_F(HostileWindow, TheFailureBoxShowsMarkupAsTyped)
{
    const QString texts[] = {"<b>1</b>2", "<img src=x>", "&amp;", "<a href='x'>3</a>"};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        Edit("Edit1")->setText(text);
        bool seen = false;
        WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            seen = true;
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->text(), "'" + text + "' は浮動小数点数ではありません.");
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        Click();
        EXPECT_TRUE(seen);
    }
}

TEST_F(HostileWindow, ABoxTakesATextOfAnyLength)
{
    // Blanks before the start text: read as 300, not as a cut-off 3.
    for (int blanks : {32766, 32767, 100000}) {
        SCOPED_TRACE(blanks);
        const QString text = QString(blanks, ' ') + "300";
        Edit("Edit7")->setText(text);
        EXPECT_EQ(Edit("Edit7")->text(), text);
        TFailureRecorder failures;
        Click();
        EXPECT_TRUE(failures.Shown.empty());
        EXPECT_EQ(Edit("Edit8")->text(), "0.004999");
        EXPECT_EQ(Edit("Edit9")->text(), "0.656");
        // Typed rather than set: the box does not stop accepting keys.
        Edit("Edit7")->end(false);
        QTest::keyClicks(Edit("Edit7"), "0");
        EXPECT_EQ(Edit("Edit7")->text().size(), text.size() + 1);
    }
}

} // namespace
