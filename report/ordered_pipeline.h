// The one ordered pipeline of the streamed modes: a reader on the calling
// thread, workers side by side, and a writer that puts each result out in
// input order as soon as every result before it is out. Records travel in
// chunks, so handing work over costs next to nothing beside the work; a
// chunk is handed on early whenever the input has nothing more for now, so
// records from a slow pipe come out as they arrive; a bounded number of
// chunks is in flight, so memory does not grow with the input.
//
// A record is whatever the reader makes: a CSV row, or a measured curve of
// many lines.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/worker_count.h"

template <class TRecord>
struct TPipelineStages {
    // Reads the next record; false at the end of the input. Runs on the
    // calling thread; what it throws ends the run and is thrown on.
    std::function<bool(TRecord&)> Read;
    // True when reading on may wait for the input (nothing buffered); the
    // records read so far are then handed on. Null: never.
    std::function<bool()> MayWait;
    // Appends one record's output to text; returns true for a record that
    // failed (counted). Runs on the workers; what it throws (running out of
    // memory) ends the run and is thrown on.
    std::function<bool(const TRecord&, std::string& text)> Compute;
};

struct TPipelineSettings {
    unsigned Workers = 0;          // 0: DefaultWorkerCount()
    std::size_t ChunkRecords = 256;  // records handed over at once
    std::ostream* Progress = nullptr;  // "\r<Label>: N rows" as rows are written
    std::string Label;
};

// Runs the pipeline, writing to out. Returns the number of records that
// failed. Stops when out fails (the caller checks out).
template <class TRecord>
std::size_t RunOrderedPipeline(const TPipelineStages<TRecord>& stages, std::ostream& out,
                               const TPipelineSettings& settings = {})
{
    struct TChunk {
        std::vector<TRecord> Records;  // the first Count hold this chunk's records
        std::size_t Count = 0;
        std::string Text;  // their output
        std::size_t Failed = 0;
        bool Done = false;
    };
    const std::size_t workerCount = settings.Workers > 0 ? settings.Workers : DefaultWorkerCount();
    const std::size_t chunkRecords = std::max<std::size_t>(1, settings.ChunkRecords);
    // Enough chunks in flight to keep every worker busy while the writer
    // waits for a slow chunk; few enough that memory stays small.
    const std::size_t maxChunks = 4 * workerCount;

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
                    if (stages.Compute(chunk->Records[i], chunk->Text))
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
            // Flushed whenever the writer is about to wait, so what is
            // written is out, not held in a buffer.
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
                while (chunk->Count < chunkRecords && (chunk->Count == 0 || !stages.MayWait || !stages.MayWait())) {
                    if (!stages.Read(chunk->Records[chunk->Count])) {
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
            // The workers and the writer finish what was read, then end.
            throw;
        }
        endInput();
    }
    if (workerFailure)
        std::rethrow_exception(workerFailure);
    if (settings.Progress)
        *settings.Progress << '\n';
    return failed;
}
