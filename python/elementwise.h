// Element-wise work over numpy arrays with numpy's broadcasting: the inputs'
// shapes are combined as numpy combines them, each input is read through its
// own strides (0 along a broadcast axis, so nothing is copied), and the
// elements are shared out over threads with the interpreter's lock released.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace oriselle_python {

namespace py = pybind11;

// A float64 view of any array-like: numpy converts other dtypes (and Python
// scalars and lists) once; a float64 array is used as it stands.
using TDoubles = py::array_t<double, py::array::forcecast>;

// The shape numpy's broadcasting gives the inputs together. Throws
// ValueError naming the arguments whose shapes do not broadcast.
template <std::size_t N>
std::vector<py::ssize_t> BroadcastShape(const std::array<TDoubles, N>& inputs,
                                        const std::array<const char*, N>& names)
{
    py::ssize_t dimensions = 0;
    for (const TDoubles& input : inputs)
        dimensions = std::max(dimensions, input.ndim());
    std::vector<py::ssize_t> shape(static_cast<std::size_t>(dimensions), 1);
    std::vector<std::size_t> owner(shape.size(), N);  // which input set each axis
    for (std::size_t k = 0; k < N; ++k) {
        const py::ssize_t offset = dimensions - inputs[k].ndim();
        for (py::ssize_t axis = 0; axis < inputs[k].ndim(); ++axis) {
            const py::ssize_t size = inputs[k].shape(axis);
            auto& target = shape[static_cast<std::size_t>(offset + axis)];
            if (size == target || size == 1)
                continue;
            if (target != 1)
                throw py::value_error(std::string("shapes do not broadcast: ") + names[k] + " against " +
                                      names[owner[static_cast<std::size_t>(offset + axis)]] + " along axis " +
                                      std::to_string(offset + axis));
            target = size;
            owner[static_cast<std::size_t>(offset + axis)] = k;
        }
    }
    return shape;
}

// Reads element i (a flat index into the broadcast shape, C order) of each
// input through its own strides.
template <std::size_t N>
class TBroadcastReader {
public:
    TBroadcastReader(const std::array<TDoubles, N>& inputs, const std::vector<py::ssize_t>& shape) : Shape(shape)
    {
        for (std::size_t k = 0; k < N; ++k) {
            Data[k] = inputs[k].data();
            Strides[k].assign(shape.size(), 0);
            const py::ssize_t offset = static_cast<py::ssize_t>(shape.size()) - inputs[k].ndim();
            for (py::ssize_t axis = 0; axis < inputs[k].ndim(); ++axis)
                if (inputs[k].shape(axis) != 1)
                    Strides[k][static_cast<std::size_t>(offset + axis)] =
                        inputs[k].strides(axis) / static_cast<py::ssize_t>(sizeof(double));
        }
    }

    std::array<double, N> At(py::ssize_t i) const
    {
        std::array<py::ssize_t, N> offsets{};
        for (std::size_t axis = Shape.size(); axis-- > 0;) {
            const py::ssize_t index = i % Shape[axis];
            i /= Shape[axis];
            for (std::size_t k = 0; k < N; ++k)
                offsets[k] += index * Strides[k][axis];
        }
        std::array<double, N> values;
        for (std::size_t k = 0; k < N; ++k)
            values[k] = Data[k][offsets[k]];
        return values;
    }

private:
    std::vector<py::ssize_t> Shape;
    std::array<const double*, N> Data;
    std::array<std::vector<py::ssize_t>, N> Strides;
};

// Below this many elements the work stays on the calling thread: starting
// threads costs more than it saves.
inline constexpr py::ssize_t ParallelThreshold = 2048;

// Calls work(first, last) over [0, count) in contiguous parts, one per
// thread, and rethrows the failure of the lowest index, so the error a
// caller sees does not depend on the thread count.
template <typename Work>
void ForEachPart(py::ssize_t count, unsigned threads, const Work& work)
{
    if (count < ParallelThreshold || threads <= 1) {
        work(py::ssize_t{0}, count);
        return;
    }
    const py::ssize_t parts = std::min<py::ssize_t>(threads, count / (ParallelThreshold / 2));
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(parts));
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(parts));
    for (py::ssize_t p = 0; p < parts; ++p)
        pool.emplace_back([&, p] {
            try {
                work(count * p / parts, count * (p + 1) / parts);
            } catch (...) {
                failures[static_cast<std::size_t>(p)] = std::current_exception();
            }
        });
    for (std::thread& thread : pool)
        thread.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

}  // namespace oriselle_python
