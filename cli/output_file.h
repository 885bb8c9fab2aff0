// Output files that are replaced only when there is something to put in
// them: written to a temporary file beside the target and moved into place
// on Commit, so a run that computes nothing leaves an existing file as it
// was. Devices and pipes (/dev/null, a FIFO) are written directly: they
// cannot be replaced, and must not be.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "text/input_file.h"

class TOutputFile {
public:
    // Opens the output; what names it in messages ("the curve"). Throws
    // EFileError when it cannot be opened.
    TOutputFile(const std::string& path, std::string what);
    // Without Commit the target stays as it was and the temporary file goes.
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // Appends bytes; throws EFileError when a write fails (bytes are
    // gathered, so a failure may show only at a later Write or at Commit).
    void Write(std::string_view bytes);

    // Moves the finished file into place; throws EFileError when that
    // fails. Without Commit the target stays as it was.
    void Commit();

    // Throws EFileError naming the file and reason.
    [[noreturn]] void Fail(const std::string& reason) const;

private:
    // Writes out what is gathered; throws EFileError.
    void Flush();
    [[noreturn]] void FailWithErrno() const;

    std::string Path;
    std::string What;
    std::string TemporaryPath;  // empty when the target is written directly
    int Descriptor = -1;
    std::string Pending;  // bytes not yet written
};

// Flushes a stream (standard output) and throws EFileError when anything
// written to it was lost: a full disk, a closed descriptor.
void RequireWritten(std::ostream& out);

// True when both paths name one file: the same file already there (also
// through a link), or the same path once made absolute and normalised.
bool SameFile(const std::string& a, const std::string& b);
