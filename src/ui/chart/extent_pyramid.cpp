// SPDX-License-Identifier: Apache-2.0
#include "ui/chart/extent_pyramid.h"

#include "ui/chart/vector_clones.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace veltroa::ui {

void ExtentPyramid::clear()
{
    m_values = {};
    m_min.clear();
    m_max.clear();
    m_reduced = 0;
}

namespace {

// Blocks [from, to) of a level from the `size` entries below it. Each block's extremes are taken
// as a tree of pairs, the earlier of two equal values kept: the same value, to the sign of a zero,
// as taken one by one from the left. Whole blocks go kLanes at a time, one block per vector lane.
VELTROA_VECTOR_CLONES void reduceBlocks(const double *lows, const double *highs, std::size_t size, double *min,
                                        double *max, std::size_t from, std::size_t to)
{
    constexpr std::size_t n = ExtentPyramid::kFanout;
    static_assert(n == 8, "the tree below takes eight entries");
    constexpr std::size_t kLanes = 4;
    using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));
    const std::size_t whole = std::min(to, size / n);
    std::size_t b = from;
    // Entry i of four blocks in a row, one per lane.
#define VELTROA_GATHER(entries)                                                                                        \
    Lanes                                                                                                              \
    {                                                                                                                  \
        (entries)[0], (entries)[n], (entries)[2 * n], (entries)[3 * n]                                                 \
    }
    for (; b + kLanes <= whole; b += kLanes) {
        const double *l = lows + b * n;
        const double *h = highs + b * n;
        const Lanes l0 = VELTROA_GATHER(l), l1 = VELTROA_GATHER(l + 1), l2 = VELTROA_GATHER(l + 2),
                    l3 = VELTROA_GATHER(l + 3);
        const Lanes l4 = VELTROA_GATHER(l + 4), l5 = VELTROA_GATHER(l + 5), l6 = VELTROA_GATHER(l + 6),
                    l7 = VELTROA_GATHER(l + 7);
        const Lanes h0 = VELTROA_GATHER(h), h1 = VELTROA_GATHER(h + 1), h2 = VELTROA_GATHER(h + 2),
                    h3 = VELTROA_GATHER(h + 3);
        const Lanes h4 = VELTROA_GATHER(h + 4), h5 = VELTROA_GATHER(h + 5), h6 = VELTROA_GATHER(h + 6),
                    h7 = VELTROA_GATHER(h + 7);
        // b < a ? b : a is std::min(a, b), a < b ? b : a std::max(a, b), lane by lane.
        const Lanes l01 = l1 < l0 ? l1 : l0, l23 = l3 < l2 ? l3 : l2;
        const Lanes l45 = l5 < l4 ? l5 : l4, l67 = l7 < l6 ? l7 : l6;
        const Lanes l03 = l23 < l01 ? l23 : l01, l47 = l67 < l45 ? l67 : l45;
        const Lanes lo = l47 < l03 ? l47 : l03;
        const Lanes h01 = h0 < h1 ? h1 : h0, h23 = h2 < h3 ? h3 : h2;
        const Lanes h45 = h4 < h5 ? h5 : h4, h67 = h6 < h7 ? h7 : h6;
        const Lanes h03 = h01 < h23 ? h23 : h01, h47 = h45 < h67 ? h67 : h45;
        const Lanes hi = h03 < h47 ? h47 : h03;
        std::memcpy(min + b, &lo, sizeof lo);
        std::memcpy(max + b, &hi, sizeof hi);
    }
#undef VELTROA_GATHER
    for (; b < to; ++b) {
        const std::size_t first = b * n;
        const std::size_t last = std::min(first + n, size);
        double lo = lows[first];
        double hi = highs[first];
        for (std::size_t i = first + 1; i < last; ++i) {
            lo = std::min(lo, lows[i]);
            hi = std::max(hi, highs[i]);
        }
        min[b] = lo;
        max[b] = hi;
    }
}

} // namespace

void ExtentPyramid::build(std::span<const double> values)
{
    start(values);
    finish();
}

void ExtentPyramid::start(std::span<const double> values)
{
    m_values = values;
    m_reduced = 0;
    // The levels' storage is kept from the series before: a new series of about the same length
    // reuses it.
    std::size_t level = 0;
    std::size_t size = values.size();
    while (size > kFanout) {
        const std::size_t blocks = (size + kFanout - 1) / kFanout;
        if (level == m_min.size()) {
            m_min.emplace_back();
            m_max.emplace_back();
        }
        m_min[level].resize(blocks);
        m_max[level].resize(blocks);
        size = blocks;
        ++level;
    }
    m_min.resize(level);
    m_max.resize(level);
}

void ExtentPyramid::reduceUpTo(std::size_t end)
{
    if (m_min.empty())
        return;
    const std::size_t whole = std::min(end, m_values.size()) / kFanout;
    if (whole <= m_reduced)
        return;
    reduceBlocks(m_values.data(), m_values.data(), m_values.size(), m_min[0].data(), m_max[0].data(), m_reduced, whole);
    m_reduced = whole;
}

void ExtentPyramid::finish()
{
    // The rest of the first level from the values, every further level from the one below.
    std::size_t size = m_values.size();
    for (std::size_t level = 0; level < m_min.size(); ++level) {
        const double *lows = level == 0 ? m_values.data() : m_min[level - 1].data();
        const double *highs = level == 0 ? m_values.data() : m_max[level - 1].data();
        const std::size_t blocks = m_min[level].size();
        reduceBlocks(lows, highs, size, m_min[level].data(), m_max[level].data(), level == 0 ? m_reduced : 0, blocks);
        size = blocks;
    }
    m_reduced = m_min.empty() ? 0 : m_min[0].size();
}

void ExtentPyramid::prefetch(std::size_t index) const
{
    if (index >= m_values.size())
        return;
    __builtin_prefetch(m_values.data() + index);
    for (std::size_t level = 0; level < m_min.size(); ++level) {
        index /= kFanout;
        __builtin_prefetch(m_min[level].data() + index);
        __builtin_prefetch(m_max[level].data() + index);
    }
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
        // For [3, 30) the entries 3 to 7 and 24 to 29 are scanned at this level, and blocks 1 and
        // 2 go on to the next.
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
