// Output files that are replaced only when there is something to put in
// them: written to a temporary file beside the target and moved into place
// on Commit, so a run that computes nothing leaves an existing file as it
// was. Only regular files (or names of none yet) are outputs: a device, a
// pipe or a directory cannot be replaced whole, and is refused by name
// ("-" is standard output, which the subcommands write themselves).
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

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
    void Commit() { Finish(); MoveIntoPlace(); }

    // Commit in two steps, so several files can be all written out before
    // any replaces its target: Finish writes out, syncs and closes the
    // temporary file; MoveIntoPlace renames it over the target. Each throws
    // EFileError.
    void Finish();
    void MoveIntoPlace();

    const std::string& Name() const { return Path; }
    const std::string& Role() const { return What; }

    // Throws EFileError naming the file and reason.
    [[noreturn]] void Fail(const std::string& reason) const;

private:
    // Writes out what is gathered; throws EFileError.
    void Flush();
    [[noreturn]] void FailWithErrno() const;

    std::string Path;          // as given, for messages
    std::string Target;        // what is replaced: Path, or where its symbolic link leads
    std::string What;
    std::string TemporaryPath;  // empty once moved into place
    int Descriptor = -1;
    std::string Pending;  // bytes not yet written
};

// The files one run writes. Each is opened (its temporary file made beside
// its target) when the run asks for it, before the run computes what goes
// in, so a folder that cannot be written fails at once. All are moved into
// place together, and only once the run has succeeded: a run that fails
// leaves no file and no temporary file, and the targets as they were.
class TRunOutputs {
public:
    // Throws EFileError when the file cannot be opened.
    TOutputFile& Open(const std::string& path, std::string what);
    // Writes out every file, then moves each into place; throws EFileError
    // (a write that fails leaves every target as it was).
    void Commit();
    // The files opened and not committed, as "the curve 'iv.csv'".
    std::vector<std::string> Uncommitted() const;

private:
    std::vector<std::unique_ptr<TOutputFile>> Files;
    bool Committed = false;
};

// Flushes a stream (standard output) and throws EFileError when anything
// written to it was lost: a full disk, a closed descriptor.
void RequireWritten(std::ostream& out);

// True when both paths name one file: the same file already there (also
// through a link), or the same path once made absolute and normalised.
bool SameFile(const std::string& a, const std::string& b);
