// The main of the test programs that need a Qt application. No screen is
// needed: the offscreen platform is the default here, also when CTest lists
// the tests without the environment it sets for running them.
//
// Built three times (tests/support/CMakeLists.txt): the classic window's
// tests (ORISELLE_WINDOW_TESTS) run inside the program's own application
// object, so the failure display's backstop is the one the program uses; the
// lab's tests (ORISELLE_WIDGET_TESTS) run inside the guarded application the
// lab program uses;
// the plot and command-line tests need a QGuiApplication only, for fonts.
#include <gtest/gtest.h>

#if defined(ORISELLE_WINDOW_TESTS)
#include "ui/application.h"
using TTestApplication = TApplication;
#elif defined(ORISELLE_WIDGET_TESTS)
#include "desktop/guarded_application.h"
using TTestApplication = TGuardedApplication;
#else
#include <QGuiApplication>
using TTestApplication = QGuiApplication;
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TTestApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
