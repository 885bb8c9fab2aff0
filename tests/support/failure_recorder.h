// The failure display replaced by a recorder, for the tests of both windows.
#pragma once

#include <QString>

#include <vector>

#include "desktop/failure_display.h"

// One failure as the display would have shown it.
struct TShownFailure {
    QString Caption;
    QString Text;
};

// Replaces the failure box with a recorder while it lives.
class TFailureRecorder {
public:
    TFailureRecorder()
        : Previous(SetFailureHook([this](const QString& caption, const QString& text) { Shown.push_back({caption, text}); }))
    {
    }
    ~TFailureRecorder() { SetFailureHook(Previous); }
    TFailureRecorder(const TFailureRecorder&) = delete;
    TFailureRecorder& operator=(const TFailureRecorder&) = delete;

    std::vector<TShownFailure> Shown;

private:
    TFailureHook Previous;
};
