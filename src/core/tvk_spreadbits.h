#pragma once

#include <cstdint>

namespace tvk {

/// A hash for addresses, whose low bits are all alike: multiplying by 2^64 over the golden ratio stirs them into the
/// upper half.
constexpr unsigned int spreadBits(std::uint64_t word)
{
    return static_cast<unsigned int>(word * 0x9E3779B97F4A7C15u >> 32);
}

} // namespace tvk
