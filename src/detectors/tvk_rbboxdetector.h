#pragma once

#include "detectors/tvk_rbmultiplecontactcollisiondetector.h"

#include <cstdint>

namespace tvk {

/// Two boxes, by the separating-axis test. Crossing edges touch in one point; otherwise the corner, edge or face that
/// one box turns towards a face of the other is clipped to that reference face. The detector exchanges its elements
/// as needed to keep the reference face on element 1.
///
/// With Ai and Bj the axes of the two boxes, axes 1 to 3 are Ai, 4 to 6 are Bj, and 7 + i + 3 j is Ai x Bj.
class TVK_API RBBoxDetector : public RBMultipleContactCollisionDetector {
    TVK_ITEM(RBBoxDetector, RBMultipleContactCollisionDetector, 2061)

public:
    RBBoxDetector() = default;

protected:
    void onInteract(float dt) override;
    void onInsert() override;

    /// The pair test proper.
    void onInteract__(float dt);

    /// An axis that separates the boxes, by preference the last step's; or else the axis of their least overlap.
    int findSeparatingAxis(OBB const& a, OBB const& b);

    /// The point midway between the lines p + s u and q + t v, for unit u and v; `p` when they are parallel.
    Point intersect(Point const& p, Vector const& u, Point const& q, Vector const& v);
    /// The squared distance between the same lines, with the parameters of their closest points. FLT_MAX, and nothing
    /// written, when they are parallel or the size of a parameter is beyond its limit.
    float minDistSqr(Point const& p, Vector const& u, Point const& q, Vector const& v, float sLimit, float tLimit,
                     float* s, float* t) const;

private:
    struct BoxPair;

    void collideEdges(BoxPair const& boxes, int axis, float dt);
    void collideWithFace(BoxPair const& boxes, int axis, float dt);
    float getAllowance(Direction const& normal, float dt) const;

    // The flag comes first, so that both fit in what the base leaves over after its own flag.
    /// Whether the elements have been exchanged an odd number of times.
    bool exchanged = false;
    /// The axis of the last step, in the present order of the elements; 0 before the first.
    std::uint16_t cachedAxis = 0;
};

} // namespace tvk
