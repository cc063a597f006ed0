/// Answers to the math queries from their definitions, in double precision. Header only, so that the fuzzers can
/// use them too. Nothing here uses the library's own queries.
#pragma once

#include "math/tvk_linesegment.h"
#include "math/tvk_matrix.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

namespace test {

using Point3 = std::array<double, 3>;

inline Point3 toDouble(tvk::Tuple const& t)
{
    return {t[0], t[1], t[2]};
}

/// The distance from `point` to the segment from `start` along `extent`, by projection onto its line.
inline double distanceToSegment(Point3 const& point, Point3 const& start, Point3 const& extent)
{
    double along = 0;
    double lengthSquared = 0;
    for (int axis = 0; axis < 3; ++axis) {
        along += (point[axis] - start[axis]) * extent[axis];
        lengthSquared += extent[axis] * extent[axis];
    }
    double const t = lengthSquared > 0 ? std::clamp(along / lengthSquared, 0.0, 1.0) : 0.0;
    double squared = 0;
    for (int axis = 0; axis < 3; ++axis)
        squared += std::pow(start[axis] + t * extent[axis] - point[axis], 2);
    return std::sqrt(squared);
}

/// The least distance between two segments. The distance from a point moving along one segment to the other
/// segment is convex in the point's parameter, so a dense scan that brackets the least sample and a ternary search
/// inside the bracket find its minimum.
inline double segmentDistance(tvk::LineSegment const& a, tvk::LineSegment const& b)
{
    Point3 const startA = toDouble(a.getOrigin());
    Point3 const extentA = toDouble(a.getExtent());
    Point3 const startB = toDouble(b.getOrigin());
    Point3 const extentB = toDouble(b.getExtent());
    auto const distanceAt = [&](double s) {
        Point3 const onA{startA[0] + s * extentA[0], startA[1] + s * extentA[1], startA[2] + s * extentA[2]};
        return distanceToSegment(onA, startB, extentB);
    };

    constexpr int samples = 64;
    int best = 0;
    for (int sample = 1; sample <= samples; ++sample) {
        if (distanceAt(double(sample) / samples) < distanceAt(double(best) / samples))
            best = sample;
    }
    double low = std::max(best - 1, 0) / double(samples);
    double high = std::min(best + 1, samples) / double(samples);
    for (int step = 0; step < 200; ++step) {
        double const left = low + (high - low) / 3;
        double const right = high - (high - low) / 3;
        if (distanceAt(left) < distanceAt(right))
            high = right;
        else
            low = left;
    }
    return std::min({distanceAt(low), distanceAt(0), distanceAt(1)});
}

/// How far an eigen solve of the symmetric matrix `m` (read from its upper triangle) is from the truth: the largest
/// of |V^T V - I| over the entries, and of |m v - lambda v| over the columns as a share of the matrix's largest
/// entry, or of the smallest normal float where that is larger, as no float value is finer than that allows.
/// `values[k]` belongs to column k of `vectors`.
struct EigenErrors {
    double orthonormality = 0;
    double residual = 0;
};

inline EigenErrors measureEigenSolution(tvk::Matrix const& m, tvk::Matrix const& vectors, tvk::Tuple const& values)
{
    auto const entry = [&](int row, int column) { return double{row <= column ? m(row, column) : m(column, row)}; };
    double largest = 0;
    for (int row = 0; row < 3; ++row) {
        for (int column = row; column < 3; ++column)
            largest = std::max(largest, std::fabs(entry(row, column)));
    }

    EigenErrors errors;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double dot = 0;
            for (int k = 0; k < 3; ++k)
                dot += double{vectors(k, i)} * vectors(k, j);
            errors.orthonormality = std::max(errors.orthonormality, std::fabs(dot - (i == j ? 1 : 0)));
        }
        for (int row = 0; row < 3; ++row) {
            double product = 0;
            for (int k = 0; k < 3; ++k)
                product += entry(row, k) * vectors(k, i);
            double const miss = std::fabs(product - double{values[i]} * vectors(row, i));
            errors.residual = std::max(errors.residual, miss / std::max(largest, double{FLT_MIN}));
        }
    }
    return errors;
}

} // namespace test
