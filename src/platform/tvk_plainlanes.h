/// The lanes of tvk_lanes.h in standard C++: for processors without a version of their own, and the definition of what
/// such a version must do.
#pragma once

#include <algorithm>
#include <cmath>

namespace tvk {

constexpr unsigned int laneCount = 4;

namespace plain {

/// The `Result` whose lanes hold `valueOf(lane)`.
template <class Result, class Function>
Result makeLanes(Function valueOf)
{
    return Result(valueOf(0), valueOf(1), valueOf(2), valueOf(3));
}

/// A truth value for each lane.
class LaneMask {
public:
    LaneMask() = default;
    LaneMask(bool a, bool b, bool c, bool d) : lanes{a, b, c, d} {}

    bool operator[](unsigned int lane) const { return lanes[lane]; }
    void include(unsigned int lane) { lanes[lane] = true; }
    bool any() const { return lanes[0] || lanes[1] || lanes[2] || lanes[3]; }

    LaneMask operator!() const { return {!lanes[0], !lanes[1], !lanes[2], !lanes[3]}; }
    friend LaneMask operator&(LaneMask a, LaneMask b)
    {
        return makeLanes<LaneMask>([&](int i) { return a[i] && b[i]; });
    }
    friend LaneMask operator|(LaneMask a, LaneMask b)
    {
        return makeLanes<LaneMask>([&](int i) { return a[i] || b[i]; });
    }

private:
    bool lanes[laneCount] = {};
};

class Lanes {
public:
    Lanes() = default;
    /// The same value in every lane.
    Lanes(float value) : Lanes(value, value, value, value) {}
    Lanes(float a, float b, float c, float d) : lanes{a, b, c, d} {}

    /// From and to four floats of any alignment.
    static Lanes load(float const* four) { return {four[0], four[1], four[2], four[3]}; }
    void store(float* four) const { std::copy(lanes, lanes + laneCount, four); }

    float operator[](unsigned int lane) const { return lanes[lane]; }
    void set(unsigned int lane, float value) { lanes[lane] = value; }

    friend Lanes operator-(Lanes a)
    {
        return each([&](int i) { return -a[i]; });
    }
    friend Lanes operator+(Lanes a, Lanes b)
    {
        return each([&](int i) { return a[i] + b[i]; });
    }
    friend Lanes operator-(Lanes a, Lanes b)
    {
        return each([&](int i) { return a[i] - b[i]; });
    }
    friend Lanes operator*(Lanes a, Lanes b)
    {
        return each([&](int i) { return a[i] * b[i]; });
    }
    friend Lanes operator/(Lanes a, Lanes b)
    {
        return each([&](int i) { return a[i] / b[i]; });
    }

    friend LaneMask operator<(Lanes a, Lanes b)
    {
        return where([&](int i) { return a[i] < b[i]; });
    }
    friend LaneMask operator<=(Lanes a, Lanes b)
    {
        return where([&](int i) { return a[i] <= b[i]; });
    }
    friend LaneMask operator!=(Lanes a, Lanes b)
    {
        return where([&](int i) { return a[i] != b[i]; });
    }
    friend LaneMask operator>(Lanes a, Lanes b) { return b < a; }
    friend LaneMask operator>=(Lanes a, Lanes b) { return b <= a; }

    friend Lanes abs(Lanes a)
    {
        return each([&](int i) { return std::fabs(a[i]); });
    }
    friend Lanes sqrt(Lanes a)
    {
        return each([&](int i) { return std::sqrt(a[i]); });
    }
    friend Lanes min(Lanes a, Lanes b)
    {
        return each([&](int i) { return std::min(a[i], b[i]); });
    }
    friend Lanes max(Lanes a, Lanes b)
    {
        return each([&](int i) { return std::max(a[i], b[i]); });
    }

    /// `a` in the lanes of the mask and `b` in the others.
    friend Lanes select(LaneMask mask, Lanes a, Lanes b)
    {
        return each([&](int i) { return mask[i] ? a[i] : b[i]; });
    }
    /// `a` in the lanes of the mask and 0 in the others.
    friend Lanes keep(LaneMask mask, Lanes a) { return select(mask, a, 0.0f); }

    /// Exchanges the rows and columns of the matrix whose rows are the arguments.
    friend void transpose(Lanes& a, Lanes& b, Lanes& c, Lanes& d)
    {
        auto const column = [a, b, c, d](int i) { return Lanes(a[i], b[i], c[i], d[i]); };
        a = column(0);
        b = column(1);
        c = column(2);
        d = column(3);
    }

private:
    template <class Function>
    static Lanes each(Function valueOf)
    {
        return makeLanes<Lanes>(valueOf);
    }

    template <class Predicate>
    static LaneMask where(Predicate holds)
    {
        return makeLanes<LaneMask>(holds);
    }

    float lanes[laneCount] = {};
};

} // namespace plain
} // namespace tvk
