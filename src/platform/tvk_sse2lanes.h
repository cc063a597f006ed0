/// The lanes of tvk_lanes.h in SSE2 registers. tvk_plainlanes.h says what each operation means.
#pragma once

#include <emmintrin.h>

namespace tvk::sse2 {

// Each lane is meant to be all ones or all zeros, as the comparisons of Lanes produce it, since
// select and keep use the mask bit by bit.
class LaneMask {
public:
    LaneMask() = default;
    // Negating true gives -1, which has every bit set, so (true, false, false, true) becomes -1,
    // 0, 0, -1.
    LaneMask(bool a, bool b, bool c, bool d) : bits(_mm_castsi128_ps(_mm_setr_epi32(-a, -b, -c, -d))) {}
    explicit LaneMask(__m128 bits) : bits(bits) {}

    __m128 getBits() const { return bits; }
    // The sign bits of the four lanes are gathered with lane 0 lowest: with lanes 0 and 2 set they
    // read 5, and 5 >> 2 & 1 is 1.
    bool operator[](unsigned int lane) const { return (_mm_movemask_ps(bits) >> lane & 1) != 0; }
    bool any() const { return _mm_movemask_ps(bits) != 0; }

    void include(unsigned int lane)
    {
        // Only the lane whose index equals the argument compares equal, so an index above 3 leaves
        // the mask unchanged.
        __m128i const isLane = _mm_cmpeq_epi32(_mm_set1_epi32(static_cast<int>(lane)), _mm_setr_epi32(0, 1, 2, 3));
        bits = _mm_or_ps(bits, _mm_castsi128_ps(isLane));
    }

    LaneMask operator!() const { return LaneMask(_mm_xor_ps(bits, _mm_castsi128_ps(_mm_set1_epi32(-1)))); }
    friend LaneMask operator&(LaneMask a, LaneMask b) { return LaneMask(_mm_and_ps(a.bits, b.bits)); }
    friend LaneMask operator|(LaneMask a, LaneMask b) { return LaneMask(_mm_or_ps(a.bits, b.bits)); }

private:
    __m128 bits = _mm_setzero_ps();
};

class Lanes {
public:
    Lanes() = default;
    Lanes(float value) : lanes(_mm_set1_ps(value)) {}
    Lanes(float a, float b, float c, float d) : lanes(_mm_setr_ps(a, b, c, d)) {}
    Lanes(__m128 lanes) : lanes(lanes) {}

    // The unaligned forms are used here and in store, so the four floats need no 16-byte
    // alignment.
    static Lanes load(float const* four) { return _mm_loadu_ps(four); }
    void store(float* four) const { _mm_storeu_ps(four, lanes); }

    // A register type may be read and written as its elements.
    float operator[](unsigned int lane) const { return reinterpret_cast<float const*>(&lanes)[lane]; }
    void set(unsigned int lane, float value) { reinterpret_cast<float*>(&lanes)[lane] = value; }

    // Flipping the sign bit turns 0 into -0, which subtracting from 0 would not.
    friend Lanes operator-(Lanes a) { return _mm_xor_ps(a.lanes, _mm_set1_ps(-0.0f)); }
    friend Lanes operator+(Lanes a, Lanes b) { return _mm_add_ps(a.lanes, b.lanes); }
    friend Lanes operator-(Lanes a, Lanes b) { return _mm_sub_ps(a.lanes, b.lanes); }
    friend Lanes operator*(Lanes a, Lanes b) { return _mm_mul_ps(a.lanes, b.lanes); }
    friend Lanes operator/(Lanes a, Lanes b) { return _mm_div_ps(a.lanes, b.lanes); }

    friend LaneMask operator<(Lanes a, Lanes b) { return LaneMask(_mm_cmplt_ps(a.lanes, b.lanes)); }
    friend LaneMask operator<=(Lanes a, Lanes b) { return LaneMask(_mm_cmple_ps(a.lanes, b.lanes)); }
    // True in a lane where either side is NaN, whereas the ordered comparisons are false there. So
    // !(a < b) is not the same as a >= b.
    friend LaneMask operator!=(Lanes a, Lanes b) { return LaneMask(_mm_cmpneq_ps(a.lanes, b.lanes)); }
    friend LaneMask operator>(Lanes a, Lanes b) { return b < a; }
    friend LaneMask operator>=(Lanes a, Lanes b) { return b <= a; }

    friend Lanes abs(Lanes a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a.lanes); }
    friend Lanes sqrt(Lanes a) { return _mm_sqrt_ps(a.lanes); }
    // On a tie or a NaN the instructions answer their second operand, and the standard functions their first.
    friend Lanes min(Lanes a, Lanes b) { return _mm_min_ps(b.lanes, a.lanes); }
    friend Lanes max(Lanes a, Lanes b) { return _mm_max_ps(b.lanes, a.lanes); }

    friend Lanes select(LaneMask mask, Lanes a, Lanes b)
    {
        // Both arguments are already computed, but a NaN or infinity in a lane not chosen leaves
        // no trace.
        return _mm_or_ps(_mm_and_ps(mask.getBits(), a.lanes), _mm_andnot_ps(mask.getBits(), b.lanes));
    }
    // Lanes outside the mask become +0.
    friend Lanes keep(LaneMask mask, Lanes a) { return _mm_and_ps(mask.getBits(), a.lanes); }

    friend void transpose(Lanes& a, Lanes& b, Lanes& c, Lanes& d)
    {
        // The macro rewrites its arguments: afterwards a holds lane 0 of all four inputs, b holds
        // lane 1, and so on.
        _MM_TRANSPOSE4_PS(a.lanes, b.lanes, c.lanes, d.lanes);
    }

private:
    __m128 lanes = _mm_setzero_ps();
};

} // namespace tvk::sse2
