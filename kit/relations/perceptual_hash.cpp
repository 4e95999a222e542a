/*
 * Compares two picture hashes by counting the bits that agree.
 */
#include "kit/relations/perceptual_hash.h"

#include <bit>

namespace zelvo {

double PerceptualHash::similarity(const PerceptualHash &other) const
{
    return double(std::popcount(~(rawValue ^ other.rawValue))) / 64.0;
}

} // namespace zelvo
