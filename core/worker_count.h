// How many threads run side by side when nobody says: one per core. Every
// pool and pipeline takes its default from here.
#pragma once

#include <algorithm>
#include <thread>

inline unsigned DefaultWorkerCount()
{
    return std::max(1u, std::thread::hardware_concurrency());
}
