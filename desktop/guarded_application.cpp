#include "desktop/guarded_application.h"

#include "desktop/failure_display.h"

TGuardedApplication::TGuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool TGuardedApplication::notify(QObject* receiver, QEvent* event)
{
    // Handlers may catch their own failures in Guarded; this catches what
    // slips past them, so that no exception reaches the event loop, which
    // would end the process.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}
