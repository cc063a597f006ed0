/// The two ways to read a quaternion off a rotation matrix. Each finds one component from the diagonal and divides by
/// it for the others, so the caller picks one whose component is well away from zero. Internal to the library.
#pragma once

#include "math/tvk_quaternion.h"

namespace tvk {

inline float getTrace(Matrix const& m)
{
    return m(0, 0) + m(1, 1) + m(2, 2);
}

/// From 4 w^2 = 1 + trace.
inline Quaternion quaternionFromTrace(Matrix const& m)
{
    float const twiceW = std::sqrt(getTrace(m) + 1.0f);
    Vector const v = Vector(m(2, 1) - m(1, 2), m(0, 2) - m(2, 0), m(1, 0) - m(0, 1)) * (0.5f / twiceW);
    return {0.5f * twiceW, v[0], v[1], v[2]};
}

/// From 4 v[i]^2 = 1 + m[i][i] - m[j][j] - m[k][k], where v is the vector part and j and k are the other two axes.
inline Quaternion quaternionFromDiagonal(Matrix const& m, int i)
{
    int const j = (i + 1) % 3;
    int const k = (j + 1) % 3;
    float const twiceComponent = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1.0f);
    float const factor = 0.5f / twiceComponent;

    Vector v;
    v[i] = 0.5f * twiceComponent;
    v[j] = (m(j, i) + m(i, j)) * factor;
    v[k] = (m(k, i) + m(i, k)) * factor;
    return {(m(k, j) - m(j, k)) * factor, v[0], v[1], v[2]};
}

} // namespace tvk
