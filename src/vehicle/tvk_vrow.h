#pragma once

#include "platform/tvk_export.h"

#include <cfloat>

namespace tvk {

/// One scalar velocity constraint of a drive train, solved by sequential impulses. The row keeps the sum of its
/// impulses from step to step; its owner measures the error and applies the impulses.
class TVK_API VRow {
public:
    /// Starts a step. The denominator is the velocity error that a unit impulse removes.
    void open(float newDenominator, float lower = -FLT_MAX, float upper = FLT_MAX)
    {
        denominator = newDenominator;
        lowerBound = lower;
        upperBound = upper;
        solved = false;
    }

    /// Bounds the magnitude to [-limit, limit].
    void setLimit(float limit)
    {
        lowerBound = -limit;
        upperBound = limit;
    }

    /// Counts the row as solved without a look at it.
    void skip() { solved = true; }
    /// Forgets the accumulated impulse.
    void release() { magnitude = 0; }

    /// The impulse that removes as much of `error` as the bounds allow; 0 when the row is solved.
    float correct(float error, float tolerance)
    {
        // In a reverse gear the denominator is negative, and a positive error asks for less impulse, not more.
        float const demand = denominator < 0 ? -error : error;
        bool const wantsLess = magnitude > upperBound || (demand < -tolerance && magnitude > lowerBound);
        bool const wantsMore = magnitude < lowerBound || (demand > tolerance && magnitude < upperBound);
        solved = !wantsLess && !wantsMore;
        if (solved)
            return 0;

        float const before = magnitude;
        float const impulse = error / denominator;
        magnitude += impulse;
        if (magnitude > upperBound)
            magnitude = upperBound;
        else if (magnitude < lowerBound)
            magnitude = lowerBound;
        else
            return impulse;
        return magnitude - before;
    }

    float getMagnitude() const { return magnitude; }
    bool isSolved() const { return solved; }

private:
    float magnitude = 0;
    float denominator = 0;
    float lowerBound = 0;
    float upperBound = 0;
    bool solved = true;
};

} // namespace tvk
