/// Bit arrays: bit i is bit i % 8 of byte i / 8, least significant first.
#pragma once

namespace tvk {

inline bool tk_bits_get(unsigned char const* bits, int index)
{
    return (bits[index / 8] >> (index % 8) & 1) != 0;
}

inline void tk_bits_set(unsigned char* bits, int index, bool value)
{
    int const mask = 1 << (index % 8);
    bits[index / 8] = static_cast<unsigned char>(value ? bits[index / 8] | mask : bits[index / 8] & ~mask);
}

/// The first index in [from, to) whose bit equals `value`, or -1.
int tk_bits_find(unsigned char const* bits, int from, int to, bool value);
/// The last index up to and including `from` whose bit equals `value`, or -1.
int tk_bits_find_backward(unsigned char const* bits, int from, bool value);

} // namespace tvk
