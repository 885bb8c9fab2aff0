#include "core/curve_voltages.h"

std::vector<double> EvenVoltages(double from, double to, std::size_t count)
{
    std::vector<double> voltages(count);
    for (std::size_t i = 0; i + 1 < count; ++i)
        voltages[i] = from + (to - from) * (static_cast<double>(i) / static_cast<double>(count - 1));
    if (count > 0)
        voltages.back() = to;  // both ends exactly
    return voltages;
}
