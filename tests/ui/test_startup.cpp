/*
 * Runs the whole program through RunProgram, with single startup steps wrapped or replaced by ones
 * that fail. Steps come from DefaultStartupSteps, so each test changes just what it needs. Whether
 * the run ends normally or by a failure, the exit code is 0 and both window globals are null
 * afterwards.
 */
#include "ui/application.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "core/errors.h"
#include "tests/support/window_fixtures.h"

namespace {

TEST(Startup, RunsUntilTheMainWindowClosesThenDestroysAboutBoxFirst)
{
    TFailureRecorder recorder;
    QStringList destroyed;
    bool aboutBoxHiddenWhileRunning = false;

    TStartupSteps steps = DefaultStartupSteps();
    // The default step is copied out first; calling steps.CreateAboutBox from its own replacement
    // would recurse without end.
    const auto createAboutBox = steps.CreateAboutBox;
    steps.CreateAboutBox = [&] {
        createAboutBox();
        QObject::connect(AboutBox, &QObject::destroyed, [&] { destroyed << "AboutBox"; });
        // Form1 can be connected here because the main window is created before the About box.
        QObject::connect(Form1, &QObject::destroyed, [&] { destroyed << "Form1"; });
    };
    // Fires once the program's event loop runs. Closing the main window is what lets RunProgram
    // return.
    QTimer::singleShot(0, [&] {
        aboutBoxHiddenWhileRunning = Form1->isVisible() && AboutBox && !AboutBox->isVisible();
        QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    });

    EXPECT_EQ(RunProgram(steps), 0);
    EXPECT_TRUE(aboutBoxHiddenWhileRunning);
    EXPECT_EQ(destroyed, QStringList({"AboutBox", "Form1"}));
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(AboutBox, nullptr);
    EXPECT_TRUE(recorder.Shown.empty());
}

TEST(Startup, FailureIsShownOnceAndTheExitCodeIsZero)
{
    struct Case {
        const char* failingStep;
        std::function<void()> fail;
        const char* shown;
    } const cases[] = {
        {"CreateMainWindow", [] { throw EConvertError("レイアウトを読めません"); }, "レイアウトを読めません."},
        {"CreateAboutBox", [] { throw std::bad_alloc(); }, "std::bad_alloc."},
        {"RunEventLoop", [] { throw 1; }, "不明な例外が発生しました."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingStep);
        TFailureRecorder recorder;
        // QPointer turns null when the window is deleted, so it shows the deletion itself and not
        // just a cleared Form1.
        QPointer<TForm1> mainWindow;
        int laterSteps = 0;

        TStartupSteps steps = DefaultStartupSteps();
        const auto createMainWindow = steps.CreateMainWindow;
        steps.CreateMainWindow = [&] { createMainWindow(); mainWindow = Form1; };
        // Counts runs of the event loop and returns at once, so a failure in an earlier step must
        // leave it at zero.
        steps.RunEventLoop = [&] { ++laterSteps; };
        // A std::string, so that the comparisons below go by content and not by address.
        const std::string step = c.failingStep;
        if (step == "CreateMainWindow")
            steps.CreateMainWindow = c.fail;
        else if (step == "CreateAboutBox")
            steps.CreateAboutBox = [&] { c.fail(); };
        else
            steps.RunEventLoop = [&] { c.fail(); };

        EXPECT_EQ(RunProgram(steps), 0);
        ASSERT_EQ(recorder.Shown.size(), 1u);
        EXPECT_EQ(recorder.Shown[0].Caption, "test_window");
        EXPECT_EQ(recorder.Shown[0].Text.toStdString(), c.shown);
        EXPECT_EQ(laterSteps, 0);
        // Whatever was built is gone again.
        EXPECT_TRUE(mainWindow.isNull());
        EXPECT_EQ(Form1, nullptr);
        EXPECT_EQ(AboutBox, nullptr);
    }
}

} // namespace
