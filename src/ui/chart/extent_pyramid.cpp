#include "ui/chart/extent_pyramid.h"

#include <algorithm>
#include <limits>

namespace veltroa::ui {

void ExtentPyramid::clear()
{
    m_values = {};
    m_min.clear();
    m_max.clear();
}

void ExtentPyramid::build(std::span<const double> values)
{
    m_values = values;
    // Level 0 from the values themselves, every further level from the one below. The levels'
    // storage is kept from the series before: a new series of about the same length reuses it.
    std::size_t level = 0;
    std::size_t size = values.size();
    while (size > kFanout) {
        const std::size_t blocks = (size + kFanout - 1) / kFanout;
        if (level == m_min.size()) {
            m_min.emplace_back();
            m_max.emplace_back();
        }
        std::vector<double> &min = m_min[level];
        std::vector<double> &max = m_max[level];
        min.resize(blocks);
        max.resize(blocks);
        const std::span<const double> lows = level == 0 ? values : std::span<const double>(m_min[level - 1]);
        const std::span<const double> highs = level == 0 ? values : std::span<const double>(m_max[level - 1]);
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t from = b * kFanout;
            const std::size_t to = std::min(from + kFanout, size);
            double lo = lows[from];
            double hi = highs[from];
            for (std::size_t i = from + 1; i < to; ++i) {
                lo = std::min(lo, lows[i]);
                hi = std::max(hi, highs[i]);
            }
            min[b] = lo;
            max[b] = hi;
        }
        size = blocks;
        ++level;
    }
    m_min.resize(level);
    m_max.resize(level);
}

ExtentPyramid::Extent ExtentPyramid::extent(std::size_t begin, std::size_t end) const
{
    Extent result{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    std::span<const double> lows = m_values;
    std::span<const double> highs = m_values;
    std::size_t level = 0;
    const auto scan = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            result.min = std::min(result.min, lows[i]);
            result.max = std::max(result.max, highs[i]);
        }
    };
    // Ragged ends are read at the current level; the whole blocks between them one level up.
    while (begin < end) {
        const std::size_t alignedBegin = (begin + kFanout - 1) / kFanout * kFanout;
        const std::size_t alignedEnd = end / kFanout * kFanout;
        if (level == m_min.size() || alignedBegin >= alignedEnd) {
            scan(begin, end);
            break;
        }
        scan(begin, alignedBegin);
        scan(alignedEnd, end);
        lows = m_min[level];
        highs = m_max[level];
        ++level;
        begin = alignedBegin / kFanout;
        end = alignedEnd / kFanout;
    }
    return result;
}

} // namespace veltroa::ui
