// Oriselle Lab: the exact single-diode model, live as the parameters are
// typed, beside the classic scan, with a measured curve and its fit.
// Usage: oriselle-lab [--S TEXT] … [--T TEXT] [FILE.csv]
#include <QStringList>

#include <cstdio>
#include <string>
#include <vector>

#include "desktop/guarded_application.h"
#include "lab/cell_page.h"
#include "lab/lab_texts.h"
#include "lab/lab_window.h"

int main(int argc, char** argv)
{
    // Its notify shows a failure that escapes any event's handling; the
    // window goes on.
    TGuardedApplication application(argc, argv);
    QApplication::setApplicationName("oriselle-lab");
    QApplication::setDesktopFileName("oriselle-lab");
    InstallLabTranslation();

    // Qt has taken its own options out of the arguments by now.
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments())
        arguments.push_back(argument.toStdString());
    TLabArguments options;
    try {
        options = ParseLabArguments(arguments);
    } catch (const EUsage& failure) {
        std::fprintf(stderr, "oriselle-lab: %s\nUsage: oriselle-lab [--S TEXT] [--Jo TEXT] [--Jph TEXT] [--Rs TEXT] "
                             "[--Rsh TEXT] [--n TEXT] [--T TEXT] [FILE.csv]\n",
                     failure.what());
        return 2;
    }

    TLabWindow window(options.Texts);
    if (options.CurveFile)
        window.CellPage()->LoadCurveFile(QString::fromStdString(*options.CurveFile));
    window.show();
    return QApplication::exec();
}
