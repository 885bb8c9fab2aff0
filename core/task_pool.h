// Helper threads for the core's parallel steps: started once and woken for
// each step, since starting a thread costs about as much as the small tasks
// a step hands out, and a solve takes a few dozen steps.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// How many threads work side by side where the caller leaves it open: one
// per core the machine has, at least one.
unsigned DefaultThreadCount();

class TTaskPool {
public:
    // Starts that many helper threads; the caller of Run works beside them.
    explicit TTaskPool(unsigned helpers);
    ~TTaskPool();

    TTaskPool(const TTaskPool&) = delete;
    TTaskPool& operator=(const TTaskPool&) = delete;

    // Calls work(0) … work(count − 1) on the helpers and the calling
    // thread; returns once every call has returned, throwing the first
    // exception any of them threw.
    void Run(std::size_t count, const std::function<void(std::size_t)>& work);

private:
    void Serve();
    // Takes calls of the present step until none is left.
    void Take();

    std::mutex Lock;
    std::condition_variable Wake, Done;
    const std::function<void(std::size_t)>* Work = nullptr;
    std::size_t Count = 0;
    std::atomic<std::size_t> Next{0};
    std::size_t Busy = 0;    // helpers still on the present step
    std::uint64_t Step = 0;  // counts the steps, so a helper wakes once for each
    bool Stopping = false;
    std::exception_ptr Error;
    std::vector<std::jthread> Threads;  // last: joined before the rest goes
};
