// The one ordered pipeline of every streamed run: the calling thread reads
// records, workers compute them side by side, and a writer thread puts each
// record's text out in input order as soon as every record before it is
// out. Records travel in chunks, so handing work over can cost next to
// nothing beside the work; a chunk is handed on early whenever the input has
// nothing more for now, so records from a slow pipe come out as they arrive;
// a bounded number of chunks is in flight, so memory does not grow with the
// input. A record is whatever the reader makes: a CSV row, or a measured
// curve of many lines.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/task_pool.h"

struct TStreamSettings {
    unsigned Workers = 0;             // 0: DefaultThreadCount()
    std::size_t ChunkRecords = 1;     // records handed over at once
    // Chunks in flight per worker: enough to keep every worker busy while
    // the writer waits for a slow chunk, few enough that memory stays small.
    std::size_t ChunksPerWorker = 4;
    // True when reading on may wait for the input (nothing is buffered); the
    // records read so far are then handed on. Null: a chunk fills (an input
    // that never waits, or ChunkRecords 1).
    std::function<bool()> InputMayWait;
    std::ostream* Progress = nullptr;  // "\r<Label>: N rows" as rows are written
    std::string Label;
};

// The settings of a mode whose records each take milliseconds (a module's
// condition, a datasheet's fit, a curve's fit): handed on one by one, many in
// flight, so that a slow record does not hold the workers up.
inline TStreamSettings RecordByRecord(unsigned workers, std::ostream* progress = nullptr, std::string label = {})
{
    TStreamSettings settings;
    settings.Workers = workers;
    settings.ChunksPerWorker = 64;
    settings.Progress = progress;
    settings.Label = std::move(label);
    return settings;
}

// Reads records with reader.Next(record) until it returns false, calls
// compute(record, text) on the workers, which appends the record's output to
// text and returns true for a record that failed, and writes each chunk's
// text to out in input order, flushed whenever the writer is about to wait.
// Returns the number of records that failed. Stops when out fails; the
// caller checks out. What the reader throws ends the run and is thrown on;
// so is what compute throws (running out of memory), once the threads are
// joined.
template <class TRecord, class TReader>
std::size_t StreamInOrder(TReader& reader, std::ostream& out,
                          const std::function<bool(const std::type_identity_t<TRecord>&, std::string&)>& compute,
                          const TStreamSettings& settings = {})
{
    struct TChunk {
        std::vector<TRecord> Records;  // the first Count hold this chunk's records
        std::size_t Count = 0;
        std::string Text;  // their output
        std::size_t Failed = 0;
        bool Done = false;
    };
    const std::size_t workerCount = settings.Workers > 0 ? settings.Workers : DefaultThreadCount();
    const std::size_t chunkRecords = std::max<std::size_t>(1, settings.ChunkRecords);
    const std::size_t maxChunks = std::max<std::size_t>(1, settings.ChunksPerWorker) * workerCount;

    std::mutex mutex;
    std::condition_variable jobsChanged;   // workers wait on it
    std::condition_variable frontChanged;  // the writer waits on it
    std::condition_variable roomChanged;   // the reader waits on it
    std::vector<std::unique_ptr<TChunk>> chunks;  // every chunk made
    std::vector<TChunk*> spare;  // written chunks, ready to be filled again
    std::deque<TChunk*> window;  // chunks read and not yet written, in input order
    std::deque<TChunk*> jobs;    // chunks waiting for a worker
    bool inputEnded = false;
    bool stopped = false;  // the output failed, or a worker did
    std::exception_ptr workerFailure;
    std::size_t failed = 0;

    const auto stop = [&] {
        stopped = true;
        jobsChanged.notify_all();
        frontChanged.notify_all();
        roomChanged.notify_all();
    };
    const auto work = [&] {
        for (;;) {
            TChunk* chunk;
            {
                std::unique_lock lock(mutex);
                jobsChanged.wait(lock, [&] { return !jobs.empty() || inputEnded || stopped; });
                if (jobs.empty() || stopped)
                    return;
                chunk = jobs.front();
                jobs.pop_front();
            }
            try {
                chunk->Text.clear();
                chunk->Failed = 0;
                for (std::size_t i = 0; i < chunk->Count; ++i)
                    if (compute(chunk->Records[i], chunk->Text))
                        ++chunk->Failed;
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (!workerFailure)
                    workerFailure = std::current_exception();
                stop();
                return;
            }
            const std::lock_guard lock(mutex);
            chunk->Done = true;
            if (chunk == window.front())
                frontChanged.notify_one();
        }
    };
    // This thread writes; the calling thread reads, so records arriving on a
    // pipe come out as they finish, not when the input ends.
    const auto write = [&] {
        std::size_t written = 0;
        for (;;) {
            TChunk* chunk;
            {
                std::unique_lock lock(mutex);
                frontChanged.wait(lock, [&] {
                    return stopped || (!window.empty() && window.front()->Done) || (inputEnded && window.empty());
                });
                if (stopped || window.empty())
                    return;
                chunk = window.front();
            }
            out.write(chunk->Text.data(), static_cast<std::streamsize>(chunk->Text.size()));
            written += chunk->Count;
            failed += chunk->Failed;
            bool moreReady;
            {
                const std::lock_guard lock(mutex);
                window.pop_front();
                chunk->Done = false;
                spare.push_back(chunk);
                roomChanged.notify_one();
                moreReady = !window.empty() && window.front()->Done;
            }
            if (!moreReady)
                out.flush();
            if (!out) {
                const std::lock_guard lock(mutex);
                stop();
                return;
            }
            if (settings.Progress)
                *settings.Progress << "\r" << settings.Label << ": " << written << (written == 1 ? " row" : " rows")
                                   << std::flush;
        }
    };

    {
        std::vector<std::jthread> workers;
        for (std::size_t t = 0; t < workerCount; ++t)
            workers.emplace_back(work);
        std::jthread writer(write);
        const auto endInput = [&] {
            const std::lock_guard lock(mutex);
            inputEnded = true;
            jobsChanged.notify_all();
            frontChanged.notify_all();
        };
        try {
            for (bool more = true; more;) {
                TChunk* chunk;
                {
                    std::unique_lock lock(mutex);
                    roomChanged.wait(lock, [&] { return !spare.empty() || chunks.size() < maxChunks || stopped; });
                    if (stopped)
                        break;
                    if (spare.empty()) {
                        chunks.push_back(std::make_unique<TChunk>());
                        chunks.back()->Records.resize(chunkRecords);
                        spare.push_back(chunks.back().get());
                    }
                    chunk = spare.back();
                    spare.pop_back();
                }
                chunk->Count = 0;
                while (chunk->Count < chunkRecords &&
                       (chunk->Count == 0 || !settings.InputMayWait || !settings.InputMayWait())) {
                    if (!reader.Next(chunk->Records[chunk->Count])) {
                        more = false;
                        break;
                    }
                    ++chunk->Count;
                }
                const std::lock_guard lock(mutex);
                if (chunk->Count == 0) {
                    spare.push_back(chunk);
                    continue;
                }
                window.push_back(chunk);
                jobs.push_back(chunk);
                jobsChanged.notify_one();
            }
        } catch (...) {
            endInput();
            throw;
        }
        endInput();
    }
    if (workerFailure)
        std::rethrow_exception(workerFailure);
    if (settings.Progress)
        *settings.Progress << '\n';
    out.flush();
    return failed;
}
