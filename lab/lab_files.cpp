#include "lab/lab_files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <string_view>

TMeasuredCurve LoadMeasuredFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        // Opening a missing file does not block, and says why in Qt's words.
        QFile missing(path);
        missing.open(QIODevice::ReadOnly);
        throw ELabFile(TFileProblem::CannotOpen, missing.errorString().toStdString());
    }
    // isFile is false for folders, FIFOs, sockets and devices; opening a
    // FIFO without a writer would block the window.
    if (!info.isFile())
        throw ELabFile(TFileProblem::NotAFile, "not a regular file");
    if (info.size() > MeasuredFileLimit)
        throw ELabFile(TFileProblem::TooLarge, "larger than the limit");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ELabFile(TFileProblem::CannotOpen, file.errorString().toStdString());
    // One byte past the limit tells a file that grew since it was measured.
    const QByteArray content = file.read(MeasuredFileLimit + 1);
    if (content.size() > MeasuredFileLimit)
        throw ELabFile(TFileProblem::TooLarge, "larger than the limit");
    if (file.error() != QFileDevice::NoError)
        throw ELabFile(TFileProblem::CannotOpen, file.errorString().toStdString());
    return ReadMeasuredCurve(std::string_view(content.constData(), static_cast<std::size_t>(content.size())));
}

QString WriteWholeFile(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(content) != content.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}
