#pragma once

#include <QtGlobal>

#include <functional>

namespace zelvo {

/// A 64-bit picture hash: bit i is set when DCT coefficient i of the 32 × 32 grey picture lies above the median.
struct PerceptualHash
{
    quint64 rawValue = 0;

    /// The share of the 64 bits in which the two hashes agree: 1.0 for equal hashes, 0.0 for complements.
    double similarity(const PerceptualHash &other) const;

    friend bool operator==(const PerceptualHash &, const PerceptualHash &) = default;
};

} // namespace zelvo

template<>
struct std::hash<zelvo::PerceptualHash>
{
    std::size_t operator()(const zelvo::PerceptualHash &hash) const noexcept { return std::hash<quint64>()(hash.rawValue); }
};
