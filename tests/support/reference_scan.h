#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace x3f::testing {

// The plain backward scan that the fast Exif signature search must agree
// with: the highest p whose ten bytes FF D8 FF E1 ?? ?? 'E' 'x' 'i' 'f'
// match (p + 4 and p + 5 aside); nullopt when none does.
inline std::optional<std::uint64_t> naiveExifSignature(std::span<const std::uint8_t> b)
{
    if (b.size() < 10)
        return std::nullopt;
    for (std::uint64_t p = b.size() - 10 + 1; p-- > 0;) {
        if (b[p] == 0xFF && b[p + 1] == 0xD8 && b[p + 2] == 0xFF && b[p + 3] == 0xE1 && b[p + 6] == 'E' &&
            b[p + 7] == 'x' && b[p + 8] == 'i' && b[p + 9] == 'f')
            return p;
    }
    return std::nullopt;
}

} // namespace x3f::testing
