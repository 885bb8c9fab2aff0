#include "ui/application.h"

#include <QIcon>

#include "ui/about_box.h"
#include "desktop/failure_display.h"
#include "ui/form1.h"

TApplication::TApplication(int& argc, char** argv)
    : TGuardedApplication(argc, argv)
{
    // The title is not set: it comes from the program file's name.
    setWindowIcon(QIcon(":/oriselle/mainicon.png"));
    setDesktopFileName("oriselle");
}

TStartupSteps DefaultStartupSteps()
{
    return {
        [] { Form1 = new TForm1(); },
        // A child of the main window, so that it stays above it and has no
        // taskbar entry of its own; still a window of its own, hidden.
        [] { AboutBox = new TAboutBox(Form1); },
        [] {
            Form1->show();
            // Closing Form1, the only visible window, ends the loop.
            QApplication::exec();
        },
    };
}

int RunProgram(const TStartupSteps& steps)
{
    Guarded([&] {
        steps.CreateMainWindow();
        steps.CreateAboutBox();
        steps.RunEventLoop();
    });
    // The last created first: the dialog, then the main window.
    delete AboutBox;
    AboutBox = nullptr;
    delete Form1;
    Form1 = nullptr;
    return 0;
}
