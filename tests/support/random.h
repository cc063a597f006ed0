#pragma once

#include <random>

namespace test {

/// Seeded random numbers that are the same with every standard library, which the standard distributions are not.
class Random {
public:
    explicit Random(unsigned int seed) : generator(seed) {}

    /// 0 to `count` - 1.
    unsigned int below(unsigned int count) { return static_cast<unsigned int>(generator() % count); }
    bool chance(float probability) { return uniform(0, 1) < probability; }

    float uniform(float low, float high)
    {
        constexpr unsigned int steps = 1u << 24;
        return low + (high - low) * (static_cast<float>(below(steps)) / steps);
    }

private:
    std::mt19937 generator;
};

} // namespace test
