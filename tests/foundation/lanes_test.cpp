/*
 * Runs one templated sequence of lane operations on two implementations, for each ordered pair
 * drawn from a table of awkward floats, and expects equal results. The results are compared as raw
 * bits, which tell 0.0 from -0.0 where == would not, and which let NaNs match each other.
 */
#include "platform/tvk_lanes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float awkwardValues[] = {
    0.0f, -0.0f, 1, -3, 0.1f, 3e38f, infinity, -infinity, std::numeric_limits<float>::quiet_NaN()};

/// The bits of all that the operations make of `x` and `y`. NaNs count as one.
template <class Lanes, class LaneMask>
std::vector<std::uint32_t> applyAll(float x, float y)
{
    float four[] = {x, y, 2, y};
    Lanes a = Lanes::load(four);
    Lanes b(y, x, x, 7);
    Lanes c = a + b;
    Lanes d;
    d.set(2, y);
    // Overwrites the input array, so loading it again below shows both what a default-constructed
    // value holds and what set changed.
    d.store(four);
    std::vector<Lanes> results = {Lanes::load(four), -a, a - b, a * b, a / b, abs(a), sqrt(a), min(a, b), max(a, b)};
    transpose(a, b, c, d);
    results.insert(results.end(), {a, b, c, d});

    LaneMask some(x < y, false, y < x, false);
    some.include(3);
    // These masks compare a and b as transpose has left them, so the order of the steps is part of
    // what both versions must share.
    for (LaneMask mask : {a<b, a <= b, a> b, a >= b, a != b, !some, some & (a < b), some | (a < b), LaneMask()})
        results.insert(results.end(), {select(mask, a, b), keep(mask, b), Lanes(mask[0], mask[1], mask[2], mask[3]),
                                       Lanes(mask.any())});

    std::vector<std::uint32_t> bits;
    for (Lanes const& result : results) {
        for (unsigned int lane = 0; lane < tvk::laneCount; ++lane) {
            float const value = std::isnan(result[lane]) ? std::numeric_limits<float>::quiet_NaN() : result[lane];
            std::memcpy(&bits.emplace_back(), &value, sizeof value);
        }
    }
    return bits;
}

} // namespace

TEST(Lanes, TheProcessorsVersionAgreesWithThePlainOneBitForBit)
{
    for (float x : awkwardValues) {
        for (float y : awkwardValues) {
            EXPECT_EQ((applyAll<tvk::Lanes, tvk::LaneMask>(x, y)),
                      (applyAll<tvk::plain::Lanes, tvk::plain::LaneMask>(x, y)))
                << x << " and " << y;
        }
    }
}
