// Helpers shared by the window tests.
#pragma once

#include <QApplication>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ui/about_box.h"
#include "desktop/decimal_separator.h"
#include "desktop/failure_display.h"
#include "tests/support/failure_recorder.h"
#include "ui/form1.h"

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
