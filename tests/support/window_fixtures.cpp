/*
 * Builds Form1 and AboutBox for each test and destroys them after it. The fake decimal symbol goes
 * in once the window exists and comes out before it is destroyed, with a fresh read after each
 * switch.
 */
#include "tests/support/window_fixtures.h"

#include <QDialog>
#include <QTest>

void WindowTest::SetUp()
{
    Form1 = new TForm1();
    AboutBox = new TAboutBox(Form1);
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
}

void WindowTest::TearDown()
{
    delete AboutBox;
    AboutBox = nullptr;
    delete Form1;
    Form1 = nullptr;
}

void FakeSeparatorWindowTest::SetUp()
{
    WindowTest::SetUp();
    PreviousSource = SetDecimalSymbolSource([this] { return Symbol; });
    ReadDecimalSeparator();
}

void FakeSeparatorWindowTest::TearDown()
{
    SetDecimalSymbolSource(PreviousSource);
    ReadDecimalSeparator();
    WindowTest::TearDown();
}

void WhenModal(const std::function<void(QWidget* modal)>& action)
{
    // The timer waits for an event loop, so call this before opening the dialog.
    QTimer::singleShot(0, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        action(modal);
        // With modal as context, the check is dropped if the widget is destroyed first.
        QTimer::singleShot(50, modal, [modal] {
            if (modal->isVisible()) {
                ADD_FAILURE() << "the modal window was left open";
                modal->close();
            }
        });
    });
}
