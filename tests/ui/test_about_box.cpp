/*
 * Tests the about box in the real windows: its layout, its opening from the main window's title
 * label, the ways of closing it and its place on the screen. Showing the box modally blocks the
 * caller, so each test first hands WhenModal a callback and then opens the box. The callback does
 * the checks while the box is up and has to close it, or the opening call would not return. The
 * box and the main window are globals shared by the helpers and the tests.
 */
#include "ui/about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "ui/click_label.h"
#include "tests/support/window_fixtures.h"

namespace {

using AboutBoxTest = WindowTest;

// Uses the frame's size, not the client area's, because pos() of a top-level widget also counts
// from the frame's corner.
QPoint ScreenCentre()
{
    return CentredPosition(QGuiApplication::primaryScreen()->geometry(), AboutBox->frameGeometry().size());
}

TEST(CentredPosition, HalvesTheSpareRoomAndClampsAtTheCorner)
{
    // Half the spare room is added to the screen's origin: (800 - 298) / 2 = 251 and (600 - 213) /
    // 2 = 193. A screen that starts at x = 1920 shifts the result by as much. For the small screen
    // (200 - 298) / 2 would be -49, which is raised to 0 so that the title bar stays reachable.
    struct Case {
        QRect screen;
        QSize window;
        QPoint expected;
    } const cases[] = {
        {{0, 0, 800, 600}, {298, 213}, {251, 193}},
        {{0, 0, 1024, 768}, {305, 240}, {359, 264}},   // odd spare room: integer division
        {{0, 0, 200, 100}, {298, 213}, {0, 0}},        // larger than the screen
        {{1920, 0, 1280, 1024}, {298, 213}, {1920 + 491, 405}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CentredPosition(c.screen, c.window), c.expected);
}

TEST_F(AboutBoxTest, HiddenAfterStart)
{
    EXPECT_FALSE(AboutBox->isVisible());
}

TEST_F(AboutBoxTest, LayoutAndTexts)
{
    EXPECT_EQ(AboutBox->windowTitle(), "バージョン情報");
    EXPECT_EQ(AboutBox->size(), QSize(298, 213));
    // Equal limits mean that the user cannot resize the box.
    EXPECT_EQ(AboutBox->minimumSize(), AboutBox->maximumSize());
    EXPECT_EQ(AboutBox->Panel1->geometry(), QRect(8, 8, 281, 161));
    EXPECT_EQ(AboutBox->ProgramIcon->geometry(), QRect(8, 8, 65, 57));
    EXPECT_TRUE(AboutBox->ProgramIcon->hasScaledContents());
    // The pixmap keeps its own 32 × 32 pixels; the label stretches it to 65 × 57 only when
    // painting.
    EXPECT_EQ(AboutBox->ProgramIcon->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(AboutBox->ProductName->pos(), QPoint(88, 16));
    EXPECT_EQ(AboutBox->Version->pos(), QPoint(88, 40));
    EXPECT_EQ(AboutBox->Copyright->pos(), QPoint(8, 80));
    EXPECT_EQ(AboutBox->Comments->pos(), QPoint(8, 104));
    // Our copyright line is longer than the stored one; it still stays
    // inside the panel's bevel.
    EXPECT_LT(AboutBox->Copyright->geometry().right(), AboutBox->Panel1->width() - 2);
    EXPECT_EQ(AboutBox->ProductName->text(), "Oriselle");
    EXPECT_EQ(AboutBox->Version->text(), "Version 1.0");
    EXPECT_TRUE(AboutBox->Copyright->text().startsWith("Copyright"));
    EXPECT_EQ(AboutBox->Comments->text(), "Comments");
    EXPECT_TRUE(AboutBox->Comments->wordWrap());
    EXPECT_EQ(AboutBox->OKButton->geometry(), QRect(111, 180, 75, 25));
    EXPECT_EQ(AboutBox->OKButton->text(), "OK");
    EXPECT_TRUE(AboutBox->OKButton->isDefault());
}

TEST_F(AboutBoxTest, TitleLabelShowsItModallyCentredWithFocusOnOk)
{
    // Shows that the callback ran. Without it the test would pass even if the click opened
    // nothing, since the checks inside would be skipped.
    bool seen = false;
    WhenModal([&](QWidget* modal) {
        seen = true;
        EXPECT_EQ(modal, AboutBox);
        EXPECT_EQ(AboutBox->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(AboutBox->pos(), ScreenCentre());
        EXPECT_EQ(AboutBox->focusWidget(), AboutBox->OKButton);

        // The main window takes no input while the dialog is up: a click
        // on Close, delivered as the window system would, closes nothing.
        QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {}, Form1->Button2->geometry().center());
        EXPECT_TRUE(Form1->isVisible());

        QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
    });
    QTest::mouseClick(Form1->Label20, Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(AboutBox->isVisible());
    EXPECT_TRUE(Form1->isVisible());
}

TEST_F(AboutBoxTest, ResultOfEachWayOfClosing)
{
    struct Case {
        const char* way;
        // A plain function pointer is enough, because the lambdas capture nothing and reach the
        // box through its global.
        void (*close)();
        int result;
    } const cases[] = {
        {"click on OK", [] { QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton); }, mrOk},
        {"Enter", [] { QTest::keyClick(AboutBox->focusWidget(), Qt::Key_Return); }, mrOk},
        {"Space", [] { QTest::keyClick(AboutBox->focusWidget(), Qt::Key_Space); }, mrOk},
        {"close box", [] { AboutBox->close(); }, mrCancel},
    };
    // One box serves all the cases, so the last one also shows that mrCancel replaces the mrOk
    // left by the earlier closings.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        WhenModal([&](QWidget*) { c.close(); });
        EXPECT_EQ(AboutBox->exec(), c.result);
        EXPECT_FALSE(AboutBox->isVisible());
    }
}

// A QDialog normally rejects itself on Esc. The key is sent both to the focused button and to the
// dialog, and the final mrOk shows that neither left a cancel behind.
TEST_F(AboutBoxTest, EscDoesNothing)
{
    WhenModal([](QWidget*) {
        QTest::keyClick(AboutBox->focusWidget(), Qt::Key_Escape);
        QTest::keyClick(AboutBox, Qt::Key_Escape);
        EXPECT_TRUE(AboutBox->isVisible());
        QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
    });
    EXPECT_EQ(AboutBox->exec(), mrOk);
}

TEST_F(AboutBoxTest, CentredAgainAfterBeingMoved)
{
    WhenModal([](QWidget*) {
        AboutBox->move(ScreenCentre() + QPoint(-120, 70));
        QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
    });
    QTest::mouseClick(Form1->Label20, Qt::LeftButton);
    // The box must have stayed where it was moved to after closing; otherwise the second opening
    // would prove nothing about centring.
    ASSERT_NE(AboutBox->pos(), ScreenCentre());

    WhenModal([](QWidget*) {
        EXPECT_EQ(AboutBox->pos(), ScreenCentre());
        QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
    });
    QTest::mouseClick(Form1->Label20, Qt::LeftButton);
}

// The press alone must not open the box, nor a release outside the label: (-5, -5) is counted from
// the label's own corner.
TEST_F(AboutBoxTest, TitleLabelIgnoresADragOffIt)
{
    QTest::mousePress(Form1->Label20, Qt::LeftButton);
    QTest::mouseRelease(Form1->Label20, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_FALSE(AboutBox->isVisible());
}

} // namespace
