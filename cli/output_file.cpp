#include "cli/output_file.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

TOutputFile::TOutputFile(const std::string& path, std::string what) : Path(path), What(std::move(what))
{
    const QString name = QString::fromStdString(path);
    const QFileInfo info(name);
    if (info.exists() && !info.isFile()) {
        if (info.isDir())
            Fail("it is a directory");
        Direct = std::make_unique<QFile>(name);
        Target = Direct.get();
    } else {
        Atomic = std::make_unique<QSaveFile>(name);
        Target = Atomic.get();
    }
    if (!Target->open(QIODevice::WriteOnly))
        Fail(Target->errorString().toStdString());
}

void TOutputFile::Write(std::string_view bytes)
{
    if (Target->write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        Fail(Target->errorString().toStdString());
}

void TOutputFile::Commit()
{
    if (Atomic) {
        if (!Atomic->commit())
            Fail(Atomic->errorString().toStdString());
        return;
    }
    if (!Direct->flush())
        Fail(Direct->errorString().toStdString());
    Direct->close();
}

void TOutputFile::Fail(const std::string& reason) const
{
    throw EFileError("cannot write " + What + " to '" + Path + "': " + reason);
}

void RequireWritten(std::ostream& out)
{
    errno = 0;
    out.flush();
    if (out)
        return;
    const int error = errno;
    throw EFileError(std::string("cannot write to standard output") + (error ? std::string(": ") + std::strerror(error) : ""));
}
