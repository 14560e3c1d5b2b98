// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace veltroa::ui {

// The lowest and highest value of any index range of a series, answered in time that grows only
// with the logarithm of the series length. Built once per series: each level holds the extremes of
// blocks of kFanout entries of the level below, so the levels together take about a seventh of the
// series' size.
class ExtentPyramid
{
public:
    static constexpr std::size_t kFanout = 8;

    struct Extent
    {
        double min;
        double max;
    };

    // Keeps a view of `values`, which must outlive the pyramid or the next build.
    void build(std::span<const double> values);
    // The same build in steps, for values still being written: start, then reduceUpTo each time
    // the values before `end` are final (while they are still in the cache), then finish.
    void start(std::span<const double> values);
    void reduceUpTo(std::size_t end);
    void finish();
    void clear();

    // Extremes of values [begin, end); begin < end <= size.
    Extent extent(std::size_t begin, std::size_t end) const;
    std::size_t size() const { return m_values.size(); }
    // Starts fetching what an extent from or to `index` reads, ahead of the query.
    void prefetch(std::size_t index) const;

private:
    std::span<const double> m_values;
    // m_min[k][i], m_max[k][i]: extremes of block i of level k, which covers kFanout^(k+1) values.
    std::vector<std::vector<double>> m_min;
    std::vector<std::vector<double>> m_max;
    // The first level's blocks reduced so far.
    std::size_t m_reduced = 0;
};

} // namespace veltroa::ui
