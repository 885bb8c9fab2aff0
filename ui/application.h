// The application object and the program's start-up and exit.
#pragma once

#include "desktop/guarded_application.h"

#include <functional>

// The application object: one per process, with the program's icon; the
// guarded application's notify is the backstop of the failure display.
class TApplication : public TGuardedApplication {
public:
    TApplication(int& argc, char** argv);
};

// The three guarded steps of start-up, replaceable so that a test can make
// one of them fail. The defaults build Form1, build AboutBox and run the
// event loop until Form1 is closed.
struct TStartupSteps {
    std::function<void()> CreateMainWindow;
    std::function<void()> CreateAboutBox;
    std::function<void()> RunEventLoop;
};

// The steps the program runs.
TStartupSteps DefaultStartupSteps();

// Runs the steps in order; a failure that escapes one is shown once and ends
// them. Then destroys AboutBox and Form1, in that order, and returns the
// exit code: 0 in every case. Needs the application object.
int RunProgram(const TStartupSteps& steps = DefaultStartupSteps());
