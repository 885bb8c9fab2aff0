// The application object both windows build on: its notify is the backstop
// of the failure display, so that a failure escaping the handling of any
// event (a slot, a key, a timer) is shown once and the event loop goes on.
#pragma once

#include <QApplication>

class TGuardedApplication : public QApplication {
public:
    TGuardedApplication(int& argc, char** argv);

    // Delivers event to receiver; returns whether it was handled, false
    // after a failure, which is shown instead of thrown.
    bool notify(QObject* receiver, QEvent* event) override;
};
