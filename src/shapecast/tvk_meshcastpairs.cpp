#include "shapecast/tvk_meshcastpairs.h"

#include "core/tvk_engine.h"
#include "gjk/tvk_gjk.h"
#include "rigidbody/tvk_rbelement.h"

#include <algorithm>

namespace tvk {

namespace {

constexpr int iterationsPerTriangle = 21;

/// The factor by which to fetch more triangles than `bounds` needs, so that the next step finds them at hand.
float getGrowthFactor(ShapeCastInteraction const* pair, AABB const& bounds)
{
    constexpr float mostGrowth = 0.5f;
    float const speed = pair->getShapeCast()->getSpeed();
    float const size = bounds.getExtent().getLength();
    if (!(speed > 0.0f && size > 0.0f))
        return 1.0f;
    return 1.0f + std::min(pair->getEngine()->getTimeStep() * speed / size, mostGrowth);
}

/// The ray cast stops a little short, at `stop` after `lambda`; the hit is the triangle's own point next to that.
/// Returns the cast's new bound.
float reportHit(ShapeCastInteraction* pair, RBTriangle const& triangle, Frame const& meshFrame, float lambda,
                Point const& stop)
{
    Triangle const placed = meshFrame.transformToParent(triangle.getTriangle());
    float s = 0.0f;
    float t = 0.0f;
    placed.getSquaredDistanceTo(stop, &s, &t);
    Point const point = placed.getPointAt(s, t);
    // A shape that touches the triangle where it starts stops at once, wherever the triangle's point lies. So does one
    // that stops a rounding short of a corner or an edge whose nearest point lies behind the start.
    float const length =
        lambda > 0.0f ? std::max(0.0f, lambda + pair->getShapeCast()->getDirection().dot(point - stop)) : 0.0f;
    return pair->getShapeCastElement()->noteContact(pair, length, point, placed.getNormal(), triangle.getIndex(),
                                                    triangle.getExtraData(), 0);
}

} // namespace

template <class CastElement>
void ConvexShapeCastRBCustomTriangleMeshInteraction<CastElement>::onInsert()
{
    ShapeCastInteraction::onInsert();
    RBGeometry* const mesh = static_cast<RBElement const*>(getNonShapeCastElement())->getGeometry();
    triangles.setGeometry(static_cast<RBCustomTriangleMeshGeometry*>(mesh));
}

template <class CastElement>
void ConvexShapeCastRBCustomTriangleMeshInteraction<CastElement>::onRemove()
{
    triangles.clear();
    ShapeCastInteraction::onRemove();
}

template <class CastElement>
bool ConvexShapeCastRBCustomTriangleMeshInteraction<CastElement>::forceCast(float length)
{
    auto* const shape = static_cast<CastElement*>(getShapeCastElement());
    auto const* const mesh = static_cast<RBElement const*>(getNonShapeCastElement());
    Frame const meshFrame = mesh->getGlobalGeometryFrame();
    Vector const direction = getShapeCast()->getDirection();

    AABB const bounds = shape->getBoundsFor(mesh->getBounds());
    triangles.collectTriangles(meshFrame.transformToLocal(bounds).getAABB(), getGrowthFactor(this, bounds), nullptr);

    GJKSolver<GJKAdapter<CastElement>, GJKAdapter<Triangle>> query(
        shape->getGlobalFrame(), meshFrame, shape, nullptr, Point(), Point(), iterationsPerTriangle, /*run*/ false);
    float bound = length;
    bool hasHit = false;
    for (unsigned int index = 0; index < triangles.getTriangleCount(); ++index) {
        RBTriangle const& triangle = triangles.getCachedTriangle(index)->getRBTriangle();
        query.restart(shape, &triangle.getTriangle(), Point(), triangle.getTriangle().getOrigin(), /*run*/ false);
        float lambda = 0.0f;
        Point stop;
        if (query.rayCast(direction, &lambda, &stop, nullptr, bound) && lambda <= bound + FLT_EPSILON) {
            bound = reportHit(this, triangle, meshFrame, lambda, stop);
            hasHit = true;
        }
    }
    return hasHit;
}

template class ConvexShapeCastRBCustomTriangleMeshInteraction<SphereShapeCastElement>;
template class ConvexShapeCastRBCustomTriangleMeshInteraction<CapsuleShapeCastElement>;
template class ConvexShapeCastRBCustomTriangleMeshInteraction<BoxShapeCastElement>;

} // namespace tvk
