#pragma once

#include <gtest/gtest.h>

#include <cfenv>

namespace test {

/// Sets the rounding mode (`FE_TONEAREST`, `FE_TOWARDZERO`) for as long as it lives.
class ScopedRoundingMode {
public:
    explicit ScopedRoundingMode(int mode) { std::fesetround(mode); }
    ~ScopedRoundingMode() { std::fesetround(previous); }
    ScopedRoundingMode(ScopedRoundingMode const&) = delete;
    ScopedRoundingMode& operator=(ScopedRoundingMode const&) = delete;

private:
    int previous = std::fegetround();
};

/// Runs `check` as a host rounds, to nearest, and again as a simulation step does, toward zero.
template <class Check>
void inBothRoundingModes(Check const& check)
{
    for (int mode : {FE_TONEAREST, FE_TOWARDZERO}) {
        SCOPED_TRACE(mode == FE_TONEAREST ? "rounding to nearest" : "rounding toward zero");
        ScopedRoundingMode const rounding(mode);
        check();
    }
}

} // namespace test
