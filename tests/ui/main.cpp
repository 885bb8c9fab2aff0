// The window tests run inside the program's own application object, so the
// failure display's backstop is the one the program uses. No screen is
// needed: the offscreen platform is the default here, also when CTest lists
// the tests without the environment it sets for running them.
#include <gtest/gtest.h>

#include "ui/application.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
