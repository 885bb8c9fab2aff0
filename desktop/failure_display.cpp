#include "desktop/failure_display.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <exception>
#include <utility>

namespace {

// Shown for a thrown object that carries no message of its own.
const char* const UnknownFailureMessage = "不明な例外が発生しました";

TFailureHook& FailureHook()
{
    static TFailureHook hook;
    return hook;
}

} // namespace

QString ApplicationTitle()
{
    // argv[0] names the file as it was started (a link keeps its own name);
    // completeBaseName drops only the last extension.
    const QStringList arguments = QCoreApplication::arguments();
    const QString program = arguments.isEmpty() ? QCoreApplication::applicationFilePath() : arguments.first();
    return QFileInfo(program).completeBaseName();
}

void ShowFailure(const std::string& message)
{
    const QString caption = ApplicationTitle();
    const QString text = QString::fromStdString(FailureText(message));
    if (FailureHook()) {
        FailureHook()(caption, text);
        return;
    }
    // No parent: the box belongs to the application, and application
    // modality keeps every other window from taking input while it is up.
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.setObjectName("FailureBox");
    // The message may quote a typed text: shown as typed, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void ShowCurrentException()
{
    try {
        throw;
    } catch (const std::exception& e) {
        // Our own Exception family is a std::exception too.
        ShowFailure(e.what());
    } catch (...) {
        ShowFailure(UnknownFailureMessage);
    }
}

void Guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        ShowCurrentException();
    }
}

TFailureHook SetFailureHook(TFailureHook hook)
{
    return std::exchange(FailureHook(), std::move(hook));
}
