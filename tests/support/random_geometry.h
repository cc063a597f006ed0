#pragma once

#include "math/tvk_frame.h"
#include "support/random.h"

namespace test {

/// Each component uniform in [low, high).
inline tvk::Vector randomVector(Random& random, float low, float high)
{
    // Braces fix the order in which the numbers are drawn.
    return {random.uniform(low, high), random.uniform(low, high), random.uniform(low, high)};
}

/// Each component uniform in [-range, range).
inline tvk::Vector randomVector(Random& random, float range = 1)
{
    return randomVector(random, -range, range);
}
inline tvk::Point randomPoint(Random& random, float range = 1)
{
    return randomVector(random, range);
}

/// Uniform over the sphere.
inline tvk::Direction randomDirection(Random& random)
{
    float const height = random.uniform(-1, 1);
    float const bearing = random.uniform(0, tvk::twoPi);
    float const radius = std::sqrt(1 - height * height);
    return {radius * std::cos(bearing), radius * std::sin(bearing), height};
}

inline tvk::Matrix randomRotation(Random& random)
{
    tvk::Direction const axis = randomDirection(random);
    return tvk::Matrix().rotate(axis * random.uniform(0, tvk::pi));
}

/// Any orientation, with each coordinate of the origin in [-range, range).
inline tvk::Frame randomFrame(Random& random, float range = 1)
{
    return {randomRotation(random), randomPoint(random, range)};
}

} // namespace test
