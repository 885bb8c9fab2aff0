#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Gathered bytes go out in pieces of this size, so a long curve costs few
// system calls.
constexpr std::size_t FlushBytes = 64 * 1024;

// The permissions a new file gets: everyone may read and write, less what
// the process's umask takes away.
mode_t NewFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

TOutputFile::TOutputFile(const std::string& path, std::string what) : Path(path), Target(path), What(std::move(what))
{
    struct stat info {};
    const bool exists = stat(path.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode))
        Fail(S_ISDIR(info.st_mode)                            ? "it is a directory"
             : S_ISFIFO(info.st_mode)                         ? "it is a pipe, which cannot be replaced whole; \"-\" writes to standard output"
             : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "it is a device, which cannot be replaced whole; \"-\" writes to standard output"
                                                              : "it is not a regular file");
    // A symbolic link keeps leading where it did: its target is replaced.
    struct stat link {};
    if (exists && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code error;
        const std::filesystem::path resolved = std::filesystem::canonical(path, error);
        if (error)
            Fail(error.message());
        Target = resolved.string();
    }
    // Written beside the target and moved over it only on Commit. The
    // replacement keeps the old file's mode.
    std::string pattern = Target + ".XXXXXX";
    Descriptor = mkostemp(pattern.data(), O_CLOEXEC);
    if (Descriptor < 0)
        FailWithErrno();
    TemporaryPath = pattern;
    if (fchmod(Descriptor, exists ? (info.st_mode & 07777) : NewFileMode()) != 0) {
        const int error = errno;
        close(Descriptor);
        unlink(TemporaryPath.c_str());
        Descriptor = -1;
        errno = error;
        FailWithErrno();
    }
}

TOutputFile::~TOutputFile()
{
    if (Descriptor >= 0)
        close(Descriptor);
    if (!TemporaryPath.empty())
        unlink(TemporaryPath.c_str());
}

void TOutputFile::Write(std::string_view bytes)
{
    Pending += bytes;
    if (Pending.size() >= FlushBytes)
        Flush();
}

void TOutputFile::Flush()
{
    std::size_t done = 0;
    while (done < Pending.size()) {
        const ssize_t n = write(Descriptor, Pending.data() + done, Pending.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            FailWithErrno();
        done += static_cast<std::size_t>(n);
    }
    Pending.clear();
}

void TOutputFile::Finish()
{
    Flush();
    // On the disk before it replaces the old file, so a crash leaves one or
    // the other whole.
    if (fsync(Descriptor) != 0)
        FailWithErrno();
    const int closed = close(Descriptor);
    Descriptor = -1;
    if (closed != 0 && errno != EINTR)
        FailWithErrno();
}

void TOutputFile::MoveIntoPlace()
{
    if (rename(TemporaryPath.c_str(), Target.c_str()) != 0)
        FailWithErrno();
    TemporaryPath.clear();
}

void TOutputFile::Fail(const std::string& reason) const
{
    throw EFileError("cannot write " + What + " to '" + Path + "': " + reason);
}

void TOutputFile::FailWithErrno() const
{
    Fail(errno ? std::strerror(errno) : "the write failed");
}

TOutputFile& TRunOutputs::Open(const std::string& path, std::string what)
{
    Files.push_back(std::make_unique<TOutputFile>(path, std::move(what)));
    return *Files.back();
}

void TRunOutputs::Commit()
{
    if (Committed)
        return;
    for (const std::unique_ptr<TOutputFile>& file : Files)
        file->Finish();
    for (const std::unique_ptr<TOutputFile>& file : Files)
        file->MoveIntoPlace();
    Committed = true;
}

std::vector<std::string> TRunOutputs::Uncommitted() const
{
    std::vector<std::string> names;
    if (!Committed)
        for (const std::unique_ptr<TOutputFile>& file : Files)
            names.push_back(file->Role() + " '" + file->Name() + "'");
    return names;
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

bool SameFile(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::equivalent(a, b, error))
        return true;
    const fs::path canonicalA = fs::weakly_canonical(fs::absolute(a, error), error);
    const fs::path canonicalB = fs::weakly_canonical(fs::absolute(b, error), error);
    return !error && canonicalA == canonicalB;
}
