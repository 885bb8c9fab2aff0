// What every lab chart must show, checked on any page's chart.
#pragma once

#include <QChart>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <cmath>

#include "lab/chart_ranges.h"

namespace lab_test {

// Each axis runs between whole multiples of a round step (a factor of
// 1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6 or 8 times a power of ten): no ticks
// such as 2.7, 5.5, 8.2.
inline void ExpectRoundTicks(const QChart& chart)
{
    for (QAbstractAxis* any : chart.axes()) {
        const auto* axis = qobject_cast<const QValueAxis*>(any);
        ASSERT_NE(axis, nullptr);
        SCOPED_TRACE(axis->objectName().toStdString());
        ASSERT_GE(axis->tickCount(), 2);
        const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
        EXPECT_NEAR(step, NiceStep(step * (1 - 1e-9), {1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 8}), 1e-9 * step);
        EXPECT_NEAR(axis->min() / step, std::round(axis->min() / step), 1e-6);
        EXPECT_NEAR(axis->max() / step, std::round(axis->max() / step), 1e-6);
    }
}

}  // namespace lab_test
