/*
 * Searches bit arrays in either direction, passing over whole bytes that hold no match.
 */
#include "tk_bits.h"

namespace tvk {

namespace {

bool byteLacks(unsigned char const* bits, int index, bool value)
{
    return bits[index / 8] == (value ? 0x00 : 0xFF);
}

} // namespace

int tk_bits_find(unsigned char const* bits, int from, int to, bool value)
{
    for (int index = from; index < to; ++index) {
        // Jumps to the byte's last bit, so the loop's step enters the next byte: 10 becomes 15,
        // then 16.
        if (byteLacks(bits, index, value))
            index |= 7;
        else if (tk_bits_get(bits, index) == value)
            return index;
    }
    return -1;
}

int tk_bits_find_backward(unsigned char const* bits, int from, bool value)
{
    for (int index = from; index >= 0; --index) {
        // Backward, 13 becomes 8, then 7.
        if (byteLacks(bits, index, value))
            index &= ~7;
        else if (tk_bits_get(bits, index) == value)
            return index;
    }
    return -1;
}

} // namespace tvk
