#include "core/task_pool.h"

#include <algorithm>
#include <utility>

unsigned DefaultThreadCount() { return std::max(1u, std::thread::hardware_concurrency()); }

TTaskPool::TTaskPool(unsigned helpers)
{
    for (unsigned t = 0; t < helpers; ++t)
        Threads.emplace_back([this] { Serve(); });
}

TTaskPool::~TTaskPool()
{
    {
        const std::lock_guard lock(Lock);
        Stopping = true;
    }
    Wake.notify_all();
    Threads.clear();  // joins
}

void TTaskPool::Run(std::size_t count, const std::function<void(std::size_t)>& work)
{
    {
        const std::lock_guard lock(Lock);
        Work = &work;
        Count = count;
        Next = 0;
        Error = nullptr;
        Busy = Threads.size();
        ++Step;
    }
    Wake.notify_all();
    Take();
    std::unique_lock lock(Lock);
    Done.wait(lock, [this] { return Busy == 0; });
    Work = nullptr;
    if (Error)
        std::rethrow_exception(std::exchange(Error, nullptr));
}

void TTaskPool::Serve()
{
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(Lock);
            Wake.wait(lock, [&] { return Stopping || Step != seen; });
            if (Stopping)
                return;
            seen = Step;
        }
        Take();
        {
            const std::lock_guard lock(Lock);
            --Busy;
        }
        Done.notify_one();
    }
}

void TTaskPool::Take()
{
    for (std::size_t k; (k = Next.fetch_add(1)) < Count;) {
        try {
            (*Work)(k);
        } catch (...) {
            const std::lock_guard lock(Lock);
            if (!Error)
                Error = std::current_exception();
        }
    }
}
