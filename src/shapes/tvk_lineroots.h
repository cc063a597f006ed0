#pragma once

#include "math/tvk_vector.h"

#include <cmath>

namespace tvk {

/// The parameters at which a line enters and leaves a ball. A tangent has one, which is both `t[0]` and `t[1]`.
struct LineRoots {
    int count = 0;
    float t[2] = {};
};

/// Solves |p + t v| = radius. A zero `v` has no roots.
inline LineRoots findLineRoots(Vector const& p, Vector const& v, float radius)
{
    // a t^2 + 2 b t + c = 0, with c = p.p - radius^2. The discriminant b^2 - a c is taken through Lagrange's identity,
    // because from far away the radius would drown in the rounding of c.
    float const a = v.dot(v);
    float const b = v.dot(p);
    float const discriminant = a * (radius * radius) - p.cross(v).getLengthSquared();
    if (a > 0.0f && discriminant >= 0.0f) {
        float const root = std::sqrt(discriminant);
        return {discriminant == 0.0f ? 1 : 2, {(-b - root) / a, (root - b) / a}};
    }
    return {};
}

/// Whether a line parameter lies on the segment, its ends included.
inline bool isOnSegment(float t)
{
    return t >= 0.0f && t <= 1.0f;
}

} // namespace tvk
