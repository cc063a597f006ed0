/*
 * Casts a sphere, capsule or box against the single geometry of a rigid body with one GJK cast.
 * The same template serves all twelve pairings, and only polyhedra take a separate path, chosen at
 * compile time.
 */
#include "shapecast/tvk_convexcastpairs.h"

#include "gjk/tvk_gjk.h"
#include "rigidbody/tvk_rbelement.h"
#include "shapes/tvk_shapeadapters.h"

#include <type_traits>

namespace tvk {

template <class CastElement, class Geometry>
bool ConvexShapeCastRBInteraction<CastElement, Geometry>::forceCast(float length)
{
    constexpr bool isPolyhedron = std::is_same_v<Geometry, RBConvexPolyhedronGeometry>;
    using Target = std::conditional_t<isPolyhedron, RBConvexPolyhedronAdapter, GJKAdapter<Geometry>>;

    auto const* const shape = static_cast<CastElement const*>(getShapeCastElement());
    auto const* const element = static_cast<RBElement const*>(getNonShapeCastElement());
    // Unchecked, so the element's geometry must really be of the class that the template was
    // instantiated with.
    auto const* const target = static_cast<Geometry const*>(element->getGeometry());

    // The search starts from the shapes' centres. A polyhedron's start is a vertex, which lasts only until a reload.
    typename Target::Support start{};
    // `if constexpr` drops this branch for the other geometries, which then need neither `isEmpty`
    // nor `getStartingSupport`. An empty polyhedron has no vertex to start from, so it counts as a
    // miss.
    if constexpr (isPolyhedron) {
        if (target->isEmpty())
            return false;
        start = target->getStartingSupport();
    }
    // The cast shape comes before the target in each pair of arguments. A body has one geometry,
    // so there is no reach to carry over to a next cast, and the last argument is null.
    return GJKSolver<GJKAdapter<CastElement>, Target>::castShape(
        this, shape->getGlobalFrame(), element->getGlobalGeometryFrame(), shape, target, Point(), start,
        gjkCastIterationLimit, getShapeCast()->getDirection(), length, 0, nullptr);
}

// The template's body is visible only in this source file, so a new pairing needs its own line
// here, or its users will not link.
template class ConvexShapeCastRBInteraction<SphereShapeCastElement, RBSphereGeometry>;
template class ConvexShapeCastRBInteraction<SphereShapeCastElement, RBCapsuleGeometry>;
template class ConvexShapeCastRBInteraction<SphereShapeCastElement, RBBoxGeometry>;
template class ConvexShapeCastRBInteraction<SphereShapeCastElement, RBConvexPolyhedronGeometry>;
template class ConvexShapeCastRBInteraction<CapsuleShapeCastElement, RBSphereGeometry>;
template class ConvexShapeCastRBInteraction<CapsuleShapeCastElement, RBCapsuleGeometry>;
template class ConvexShapeCastRBInteraction<CapsuleShapeCastElement, RBBoxGeometry>;
template class ConvexShapeCastRBInteraction<CapsuleShapeCastElement, RBConvexPolyhedronGeometry>;
template class ConvexShapeCastRBInteraction<BoxShapeCastElement, RBSphereGeometry>;
template class ConvexShapeCastRBInteraction<BoxShapeCastElement, RBCapsuleGeometry>;
template class ConvexShapeCastRBInteraction<BoxShapeCastElement, RBBoxGeometry>;
template class ConvexShapeCastRBInteraction<BoxShapeCastElement, RBConvexPolyhedronGeometry>;

} // namespace tvk
