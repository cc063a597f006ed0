/// Principal component analysis, for fitting boxes and planes to points. Internal to the library.
#pragma once

#include "math/tvk_matrix.h"

namespace tvk {

/// Where a point set lies and how it spreads.
struct PointSpread {
    /// `pointAt(index)` gives each of at least one point.
    template <class PointAt>
    PointSpread(unsigned int count, PointAt const& pointAt)
    {
        Vector sum;
        for (unsigned int index = 0; index < count; ++index)
            sum += pointAt(index);
        mean = sum / static_cast<float>(count);

        for (unsigned int index = 0; index < count; ++index) {
            Vector const offset = pointAt(index) - mean;
            scatter += Matrix(offset * offset[0], offset * offset[1], offset * offset[2]);
        }
    }

    Point mean;
    /// The sum of (p - mean)(p - mean)^T.
    Matrix scatter = Matrix::diagonal(Vector());
};

struct EigenSystem {
    Vector values;
    /// Orthonormal columns, one for each value; they may form a reflection.
    Matrix vectors;
};

/// Reads only the upper triangle. False when the iteration does not converge.
bool solveSymmetricEigen(Matrix const& symmetric, EigenSystem& result);

} // namespace tvk
