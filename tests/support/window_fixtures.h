// Helpers shared by the window tests.
#pragma once

#include <QApplication>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ui/about_box.h"
#include "ui/decimal_separator.h"
#include "ui/failure_display.h"
#include "ui/form1.h"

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

// Form1 and AboutBox as start-up builds them, shown, and destroyed again in
// exit order.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The window with a fake regional decimal symbol, so that nothing depends on
// the machine's language. A test may change Symbol and read it again with
// ReadDecimalSeparator(); the system locale is back after the test.
class FakeSeparatorWindowTest : public WindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    QString Symbol = ".";

private:
    TDecimalSymbolSource PreviousSource;
};

// Runs action on the active modal widget once the modal loop that is about to
// start is running; if the action leaves the modal widget up, it is closed a
// moment later so that a failing test cannot hang.
void WhenModal(const std::function<void(QWidget* modal)>& action);
