#pragma once
// Order statistics of measured samples.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

// The value below which the given share of the samples lie; the samples
// must not be empty.
template <typename T>
T percentile(std::vector<T> samples, double share)
{
    const std::size_t k = std::min(samples.size() - 1, std::size_t(share * double(samples.size())));
    std::nth_element(samples.begin(), samples.begin() + std::ptrdiff_t(k), samples.end());
    return samples[k];
}

// Not moved by the odd sample that another process happened to delay.
template <typename T>
T median(std::vector<T> samples)
{
    return percentile(std::move(samples), 0.5);
}

} // namespace bench
