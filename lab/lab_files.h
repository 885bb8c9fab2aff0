// The cell page's files: a measured curve read with the same size limit as
// the command line's --fit, and the chart or the curve written whole or not
// at all.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

#include "core/errors.h"
#include "fit/measured_curve.h"

// Why a measured-curve file is not read at all; the window words each kind.
enum class TFileProblem {
    CannotOpen, // missing, unreadable; Detail says why
    NotAFile,   // a folder, a FIFO, a device: only regular files are read
    TooLarge,   // more than MeasuredFileLimit bytes
};

class ELabFile : public Exception {
public:
    ORISELLE_EXCEPTION_NAME(ELabFile)
    ELabFile(TFileProblem problem, std::string detail)
        : Exception(detail), Problem(problem), Detail(std::move(detail))
    {
    }
    TFileProblem Problem;
    std::string Detail; // the system's reason for CannotOpen
};

// Bytes of a measured curve the lab reads at most: the command line's limit.
inline constexpr std::int64_t MeasuredFileLimit = static_cast<std::int64_t>(MaxMeasuredCurveBytes);

// Reads a measured curve from a regular file of at most MeasuredFileLimit
// bytes through ReadMeasuredCurveFile, as --fit reads it; a FIFO or device is
// refused before it is opened, so nothing blocks. Throws ELabFile, or
// EMeasuredFile for its content.
TMeasuredCurve LoadMeasuredFile(const QString& path);

// Writes content to path through a temporary file moved into place, so the
// file is either whole and new or as it was. Returns an empty text on
// success, else why it failed.
QString WriteWholeFile(const QString& path, const QByteArray& content);
