// Output files that are replaced only when there is something to put in
// them: written to a temporary file beside the target and moved into place
// on Commit, so a run that computes nothing leaves an existing file as it
// was. Devices and pipes (/dev/null, a FIFO) are written directly: they
// cannot be replaced, and must not be.
#pragma once

#include <QFile>
#include <QSaveFile>

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "core/errors.h"

// A file that cannot be opened, written or moved into place.
class EFileError : public Exception {
public:
    ORISELLE_EXCEPTION_NAME(EFileError)
    using Exception::Exception;
};

class TOutputFile {
public:
    // Opens the output; what names it in messages ("the curve"). Throws
    // EFileError when it cannot be opened.
    TOutputFile(const std::string& path, std::string what);

    // Appends bytes; throws EFileError when the write fails.
    void Write(std::string_view bytes);

    // The device to hand to a writer such as QImage::save.
    QIODevice& Device() { return *Target; }

    // Moves the finished file into place; throws EFileError when that
    // fails. Without Commit the target stays as it was.
    void Commit();

    // Throws EFileError naming the file and reason.
    [[noreturn]] void Fail(const std::string& reason) const;

private:
    std::string Path;
    std::string What;
    std::unique_ptr<QSaveFile> Atomic;  // a regular file, or one not there yet
    std::unique_ptr<QFile> Direct;      // a device or pipe
    QFileDevice* Target = nullptr;
};

// Flushes a stream (standard output) and throws EFileError when anything
// written to it was lost: a full disk, a closed descriptor.
void RequireWritten(std::ostream& out);
