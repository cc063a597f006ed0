/// Near equality of the math types, and how a failed test prints them: `EXPECT_TRUE(isNear(actual, expected, 1e-3f))`.
#pragma once

#include "math/tvk_frame.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tvk {

// Prints the math types and compares them within a tolerance, with a message that shows both
// values on failure. The printers build on each other, from tuple to matrix to frame, and live in
// the types' own namespace so that argument-dependent lookup finds them from the test code. The
// matrix and frame comparisons likewise reduce to the vector one.
inline std::ostream& operator<<(std::ostream& out, Tuple const& t)
{
    return out << '(' << t[0] << ", " << t[1] << ", " << t[2] << ')';
}

inline std::ostream& operator<<(std::ostream& out, Matrix const& m)
{
    return out << "rows " << m.getRowVector(0) << ' ' << m.getRowVector(1) << ' ' << m.getRowVector(2);
}

inline std::ostream& operator<<(std::ostream& out, Frame const& frame)
{
    return out << frame.getBase() << " at " << frame.getOrigin();
}

} // namespace tvk

namespace test {

constexpr float defaultTolerance = 1e-5f;

template <class Value>
testing::AssertionResult reportNearness(bool within, Value const& actual, Value const& expected, float tolerance)
{
    if (within)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << actual << " is not within " << tolerance << " of " << expected;
}

/// Vectors, points or directions no further apart than `tolerance`. NaN is near nothing.
inline testing::AssertionResult isNear(tvk::Vector const& actual, tvk::Vector const& expected,
                                       float tolerance = defaultTolerance)
{
    // A NaN length makes this comparison false, so it fails as it should. Equal infinities fail
    // too, since their difference is NaN.
    return reportNearness((actual - expected).getLength() <= tolerance, actual, expected, tolerance);
}

/// Column by column.
inline testing::AssertionResult isNear(tvk::Matrix const& actual, tvk::Matrix const& expected,
                                       float tolerance = defaultTolerance)
{
    bool within = true;
    for (int column = 0; column < 3; ++column)
        within = within && isNear(actual.getColumnVector(column), expected.getColumnVector(column), tolerance);
    return reportNearness(within, actual, expected, tolerance);
}

inline testing::AssertionResult isNear(tvk::Frame const& actual, tvk::Frame const& expected,
                                       float tolerance = defaultTolerance)
{
    bool const within = isNear(actual.getBase(), expected.getBase(), tolerance) &&
                        isNear(actual.getOrigin(), expected.getOrigin(), tolerance);
    return reportNearness(within, actual, expected, tolerance);
}

} // namespace test
