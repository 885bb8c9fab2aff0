// Oriselle Lab: the exact single-diode model, live as the parameters are
// typed, beside the classic scan, with a measured curve and its fit.
// Usage: oriselle-lab [--S TEXT] … [--T TEXT] [FILE.csv]
#include <QStringList>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/guarded_application.h"
#include "lab/cell_page.h"
#include "lab/lab_texts.h"
#include "lab/lab_window.h"
#include "text/cell_texts.h"
#include "text/safe_text.h"

namespace {

const char* const Usage = "Usage: oriselle-lab [--S TEXT] [--Jo TEXT] [--Jph TEXT] [--Rs TEXT] [--Rsh TEXT] "
                          "[--n TEXT] [--T TEXT] [FILE.csv]\n";

// Whether --help or -h stands where an option may, not as a box's text
// ("--S -h" sets S to "-h").
bool WantsHelp(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h")
            return true;
        for (std::string_view name : ParameterNames)
            if (argument.size() == name.size() + 2 && argument.substr(2) == name && argument.starts_with("--"))
                ++i; // the option's text follows
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // The arguments are the lab's own, read as given: a box's text such as
    // "-reverse" or "-platform" is a text, not an option of Qt's. Qt gets the
    // program name only and takes its settings from the environment
    // (QT_QPA_PLATFORM, QT_SCALE_FACTOR, ...).
    const std::vector<std::string> arguments(argv, argv + argc);
    if (WantsHelp(arguments)) {
        std::fputs(Usage, stdout);
        std::fputs("Starts the lab window with these texts in the parameter boxes and the measured curve\n"
                   "of FILE.csv (columns V,I) loaded; a file of many curves (a curve column) opens on\n"
                   "the Curves page.\n",
                   stdout);
        return 0;
    }
    TLabArguments options;
    try {
        options = ParseLabArguments(arguments);
    } catch (const Exception& failure) {
        // The message may quote an argument: nothing in it acts on the terminal.
        std::fprintf(stderr, "oriselle-lab: %s\n%s", EscapeControls(failure.what()).c_str(), Usage);
        return 2;
    }

    int qtArgumentCount = 1;
    // Its notify shows a failure that escapes any event's handling; the
    // window goes on.
    TGuardedApplication application(qtArgumentCount, argv);
    QApplication::setApplicationName("oriselle-lab");
    QApplication::setDesktopFileName("oriselle-lab");
    InstallLabTranslation();

    TLabWindow window(options.Texts);
    if (options.CurveFile)
        window.OpenCurveFile(QString::fromStdString(*options.CurveFile));
    window.show();
    return QApplication::exec();
}
