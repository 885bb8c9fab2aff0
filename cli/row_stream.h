// A CSV input computed row by row on every core and written in input
// order, streamed: a bounded window of rows is in flight, so memory does
// not grow with the input and each result is written as soon as the rows
// before it are.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "cli/csv.h"
#include "cli/output_file.h"

// Reads the records after the header from reader, computes each with
// compute on a pool of worker threads (one per core) and writes the results
// with write on one writer thread, in input order. write returns true for a
// row that failed. Reports "\r<label>: N rows" to progress when it is not
// null. Returns the number of failed rows. compute must not throw; write
// may only fail through the stream, which ends the run; then EFileError.
// Any reader with bool Next(TRecord&) serves: a file of curves streams its
// curves the same way.
template <class TResult, class TReader = TCsvReader, class TRecord = TCsvRecord>
std::size_t StreamRows(TReader& reader, std::ostream& out,
                       const std::function<TResult(const std::type_identity_t<TRecord>&)>& compute,
                       const std::function<bool(std::ostream&, const TResult&)>& write, std::ostream* progress,
                       const std::string& label)
{
    struct TSlot {
        TRecord Record;
        TResult Result{};
        bool Done = false;
    };
    const std::size_t threadCount = std::max(1u, std::thread::hardware_concurrency());
    // Enough rows in flight to keep every worker busy while the writer waits
    // for a slow row; few enough that memory stays small.
    const std::size_t maxInFlight = 64 * threadCount;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<TSlot> window;  // rows read and not yet written, in input order
    std::deque<TSlot*> jobs;   // rows waiting for a worker
    bool inputEnded = false;
    bool writeFailed = false;
    std::size_t failed = 0;

    const auto work = [&] {
        for (;;) {
            TSlot* slot;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !jobs.empty() || inputEnded || writeFailed; });
                if (jobs.empty() || writeFailed)
                    return;
                slot = jobs.front();
                jobs.pop_front();
            }
            TResult result = compute(slot->Record);
            const std::lock_guard lock(mutex);
            slot->Result = std::move(result);
            slot->Done = true;
            changed.notify_all();
        }
    };
    // This thread writes each result once every row before it is written;
    // the calling thread reads, so rows arriving on a pipe come out as they
    // finish, not when the input ends.
    const auto writer = [&] {
        std::size_t written = 0;
        for (;;) {
            TSlot slot;
            bool moreReady;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] {
                    return (!window.empty() && window.front().Done) || (inputEnded && window.empty());
                });
                if (window.empty())
                    return;
                slot = std::move(window.front());
                window.pop_front();
                moreReady = !window.empty() && window.front().Done;
                changed.notify_all();  // room for the reader
            }
            if (write(out, slot.Result))
                ++failed;
            if (!moreReady)
                out.flush();
            ++written;
            if (!out) {
                const std::lock_guard lock(mutex);
                writeFailed = true;
                changed.notify_all();
                return;
            }
            if (progress)
                *progress << "\r" << label << ": " << written << (written == 1 ? " row" : " rows") << std::flush;
        }
    };

    {
        std::vector<std::jthread> workers;
        for (std::size_t t = 0; t < threadCount; ++t)
            workers.emplace_back(work);
        std::jthread writing(writer);
        const auto endInput = [&] {
            const std::lock_guard lock(mutex);
            inputEnded = true;
            changed.notify_all();
        };
        try {
            for (TRecord record; reader.Next(record);) {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return window.size() < maxInFlight || writeFailed; });
                if (writeFailed)
                    break;
                window.push_back(TSlot{std::move(record), {}, false});
                jobs.push_back(&window.back());
                changed.notify_all();
            }
        } catch (...) {
            endInput();
            throw;
        }
        endInput();
    }
    if (progress)
        *progress << '\n';
    out.flush();
    RequireWritten(out);
    return failed;
}
