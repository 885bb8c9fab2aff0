/*
 * Pins how a failure reaches the user: the text it gets, the caption over it and the way from a
 * thrown object to the box. Where a test holds a TFailureRecorder, failures land in its Shown list
 * and can be read back; the modal box test holds none and meets the real QMessageBox. The last
 * test sends failures through a running event loop, from guarded and unguarded code, and checks
 * that the loop keeps going.
 */
#include "desktop/failure_display.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <new>

#include "core/errors.h"
#include "tests/support/window_fixtures.h"

namespace {

// The last byte alone decides: above '.' (0x2E) a full stop is added, otherwise the text stays as
// it is. Japanese text ends in a UTF-8 byte of 0x80 or more, which must compare as unsigned; as a
// negative char it would get no full stop.
TEST(FailureText, FullStopOnlyAfterBytesAboveTheFullStop)
{
    struct Case {
        const char* message;
        const char* shown;
    } const cases[] = {
        {"", ""},
        {"abc", "abc."},
        {"Version 1", "Version 1."},
        {"0 による浮動小数点数除算", "0 による浮動小数点数除算."},
        {"'' は浮動小数点数ではありません", "'' は浮動小数点数ではありません."},
        {"[％]", "[％]."},  // ends in an ASCII ']'
        {"a/", "a/."},       // '/' is the byte right above '.'
        {"done.", "done."},
        {"trailing ", "trailing "},
        {"wow!", "wow!"},
        {"quoted \"", "quoted \""},
        {"(x)", "(x)"},
        {"a,", "a,"},
        {"a-", "a-"},
        {"tab\t", "tab\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(FailureText(c.message), c.shown);
    }
}

TEST(FailureDisplay, CaptionIsTheProgramFileNameWithoutExtension)
{
    TFailureRecorder recorder;
    ShowFailure("x");
    ASSERT_EQ(recorder.Shown.size(), 1u);
    EXPECT_EQ(recorder.Shown[0].Caption, "test_window");
    EXPECT_EQ(recorder.Shown[0].Text, "x.");
}

// Nothing may leave Guarded, whatever the type thrown. An int carries no message, so a fixed text
// is shown for it.
TEST(FailureDisplay, GuardedShowsEveryKindOfThrownObject)
{
    struct Case {
        const char* kind;
        std::function<void()> handler;
        const char* shown;
    } const cases[] = {
        {"EZeroDivide", [] { throw EZeroDivide(); }, "0 による浮動小数点数除算."},
        {"EConvertError", [] { throw EConvertError("'1,5' は浮動小数点数ではありません"); }, "'1,5' は浮動小数点数ではありません."},
        {"std::bad_alloc", [] { throw std::bad_alloc(); }, "std::bad_alloc."},
        {"int", [] { throw 42; }, "不明な例外が発生しました."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A new recorder for each case, so that the count of one below is this case's own.
        TFailureRecorder recorder;
        EXPECT_NO_THROW(Guarded(c.handler));
        ASSERT_EQ(recorder.Shown.size(), 1u);
        EXPECT_EQ(recorder.Shown[0].Text.toStdString(), c.shown);
    }
}

TEST(FailureDisplay, GuardedShowsNothingWhenTheHandlerSucceeds)
{
    TFailureRecorder recorder;
    bool ran = false;
    Guarded([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(recorder.Shown.empty());
}

TEST(FailureDisplay, ShowsOneModalErrorBoxWithOkOnly)
{
    bool seen = false;
    // Set up before ShowFailure, which returns only once the box is closed. A failing ASSERT_NE
    // leaves just this lambda, so seen tells the test whether the box was really met.
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        seen = true;
        EXPECT_EQ(box->windowTitle(), "test_window");
        EXPECT_EQ(box->text(), "浮動小数点数のオーバーフロー.");
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    ShowFailure(EOverflow().what());
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// An object whose every event handling fails, past any handler's guard.
class TThrowingObject : public QObject {
public:
    bool event(QEvent* /*event*/) override { throw EInvalidOp(); }
};

TEST(FailureDisplay, EventLoopGoesOnAfterFailures)
{
    TFailureRecorder recorder;
    QEventLoop loop;
    QPushButton button;
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        Guarded([&] {
            ++clicks;
            throw EZeroDivide();
        });
    });
    TThrowingObject unguarded;

    // The order of the timers gives the order in Shown: guarded click, unguarded event, guarded
    // click.
    QTimer::singleShot(0, [&] { button.click(); });
    // Caught by the application's backstop, not by a handler's guard.
    QTimer::singleShot(0, [&] { QCoreApplication::postEvent(&unguarded, new QEvent(QEvent::User)); });
    QTimer::singleShot(10, [&] { button.click(); });
    QTimer::singleShot(20, [&] { loop.exit(7); });
    // Getting 7 back means the loop ran on to the last timer and no failure ended it early.
    EXPECT_EQ(loop.exec(), 7);

    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(recorder.Shown.size(), 3u);
    EXPECT_EQ(recorder.Shown[0].Text, "0 による浮動小数点数除算.");
    EXPECT_EQ(recorder.Shown[1].Text, "不正な浮動小数点数演算命令.");
    EXPECT_EQ(recorder.Shown[2].Text, "0 による浮動小数点数除算.");
}

} // namespace
