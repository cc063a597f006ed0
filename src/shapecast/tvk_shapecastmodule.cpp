/*
 * Connects the shape casts to an engine's collision elements through one constant table and one
 * factory list. For each of the four cast shapes and each kind of target, the table names the
 * interaction class that tests the two against each other. Inserting the module registers the
 * table and removing it unregisters the same table, so both ends work from identical entries. The
 * factory creates objects from a class id, and its list holds every interaction class that the
 * table names, so a new pair class belongs in both places.
 */
#include "shapecast/tvk_shapecastmodule.h"

#include "shapecast/tvk_charactercastpairs.h"
#include "shapecast/tvk_convexcastpairs.h"
#include "shapecast/tvk_meshcastpairs.h"
#include "shapecast/tvk_pointcastpairs.h"
#include "shapecast/tvk_shapecastevent.h"

namespace tvk {

namespace {

// Every cast shape has the same seven targets, so a new target kind needs four entries. In each
// entry the cast's id comes first; a pair whose elements arrive the other way round swaps them in
// ShapeCastInteraction::onInsert. Both mesh ids share one class per cast shape: a sphere cast uses
// SphereShapeCastRBCustomTriangleMeshInteraction for either. A point cast also shares one class
// among boxes, spheres, capsules and convex polyhedra, where the other casts have a class for
// each.
constexpr InteractionPair pairs[] = {
    InteractionPair::of<PointShapeCastRBInteraction>(POINT_CAST_ELEMENT, BOX_ELEMENT),
    InteractionPair::of<PointShapeCastRBInteraction>(POINT_CAST_ELEMENT, SPHERE_ELEMENT),
    InteractionPair::of<PointShapeCastRBInteraction>(POINT_CAST_ELEMENT, CAPSULE_ELEMENT),
    InteractionPair::of<PointShapeCastRBInteraction>(POINT_CAST_ELEMENT, CONVEX_POLYHEDRON_ELEMENT),
    InteractionPair::of<PointShapeCastRBCustomTriangleMeshInteraction>(POINT_CAST_ELEMENT, TRIANGLE_MESH_ELEMENT),
    InteractionPair::of<PointShapeCastRBCustomTriangleMeshInteraction>(POINT_CAST_ELEMENT,
                                                                       CUSTOM_TRIANGLE_MESH_ELEMENT),
    InteractionPair::of<PointShapeCastCharacterInteraction>(POINT_CAST_ELEMENT, CHARACTER_ELEMENT),

    InteractionPair::of<SphereShapeCastRBSphereInteraction>(SPHERE_CAST_ELEMENT, SPHERE_ELEMENT),
    InteractionPair::of<SphereShapeCastRBCapsuleInteraction>(SPHERE_CAST_ELEMENT, CAPSULE_ELEMENT),
    InteractionPair::of<SphereShapeCastRBBoxInteraction>(SPHERE_CAST_ELEMENT, BOX_ELEMENT),
    InteractionPair::of<SphereShapeCastRBConvexPolyhedronInteraction>(SPHERE_CAST_ELEMENT, CONVEX_POLYHEDRON_ELEMENT),
    InteractionPair::of<SphereShapeCastRBCustomTriangleMeshInteraction>(SPHERE_CAST_ELEMENT, TRIANGLE_MESH_ELEMENT),
    InteractionPair::of<SphereShapeCastRBCustomTriangleMeshInteraction>(SPHERE_CAST_ELEMENT,
                                                                        CUSTOM_TRIANGLE_MESH_ELEMENT),
    InteractionPair::of<SphereShapeCastCharacterInteraction>(SPHERE_CAST_ELEMENT, CHARACTER_ELEMENT),

    InteractionPair::of<CapsuleShapeCastRBSphereInteraction>(CAPSULE_CAST_ELEMENT, SPHERE_ELEMENT),
    InteractionPair::of<CapsuleShapeCastRBCapsuleInteraction>(CAPSULE_CAST_ELEMENT, CAPSULE_ELEMENT),
    InteractionPair::of<CapsuleShapeCastRBBoxInteraction>(CAPSULE_CAST_ELEMENT, BOX_ELEMENT),
    InteractionPair::of<CapsuleShapeCastRBConvexPolyhedronInteraction>(CAPSULE_CAST_ELEMENT, CONVEX_POLYHEDRON_ELEMENT),
    InteractionPair::of<CapsuleShapeCastRBCustomTriangleMeshInteraction>(CAPSULE_CAST_ELEMENT, TRIANGLE_MESH_ELEMENT),
    InteractionPair::of<CapsuleShapeCastRBCustomTriangleMeshInteraction>(CAPSULE_CAST_ELEMENT,
                                                                         CUSTOM_TRIANGLE_MESH_ELEMENT),
    InteractionPair::of<CapsuleShapeCastCharacterInteraction>(CAPSULE_CAST_ELEMENT, CHARACTER_ELEMENT),

    InteractionPair::of<BoxShapeCastRBSphereInteraction>(BOX_CAST_ELEMENT, SPHERE_ELEMENT),
    InteractionPair::of<BoxShapeCastRBCapsuleInteraction>(BOX_CAST_ELEMENT, CAPSULE_ELEMENT),
    InteractionPair::of<BoxShapeCastRBBoxInteraction>(BOX_CAST_ELEMENT, BOX_ELEMENT),
    InteractionPair::of<BoxShapeCastRBConvexPolyhedronInteraction>(BOX_CAST_ELEMENT, CONVEX_POLYHEDRON_ELEMENT),
    InteractionPair::of<BoxShapeCastRBCustomTriangleMeshInteraction>(BOX_CAST_ELEMENT, TRIANGLE_MESH_ELEMENT),
    InteractionPair::of<BoxShapeCastRBCustomTriangleMeshInteraction>(BOX_CAST_ELEMENT, CUSTOM_TRIANGLE_MESH_ELEMENT),
    InteractionPair::of<BoxShapeCastCharacterInteraction>(BOX_CAST_ELEMENT, CHARACTER_ELEMENT),
};

} // namespace

Item* ShapeCastModule::createInstanceOf(unsigned int classId)
{
    // The abstract bases ShapeCastElement and ShapeCastInteraction are left out, since they cannot
    // be instantiated. The 28 table entries need only 21 interaction classes here, because several
    // entries share a class.
    return createOneOf<
        ShapeCast, ShapeCastEvent, PointShapeCastElement, SphereShapeCastElement, CapsuleShapeCastElement,
        BoxShapeCastElement, PointShapeCastRBInteraction, PointShapeCastRBCustomTriangleMeshInteraction,
        PointShapeCastCharacterInteraction, SphereShapeCastRBSphereInteraction, SphereShapeCastRBCapsuleInteraction,
        SphereShapeCastRBBoxInteraction, SphereShapeCastRBConvexPolyhedronInteraction,
        SphereShapeCastRBCustomTriangleMeshInteraction, SphereShapeCastCharacterInteraction,
        CapsuleShapeCastRBSphereInteraction, CapsuleShapeCastRBCapsuleInteraction, CapsuleShapeCastRBBoxInteraction,
        CapsuleShapeCastRBConvexPolyhedronInteraction, CapsuleShapeCastRBCustomTriangleMeshInteraction,
        CapsuleShapeCastCharacterInteraction, BoxShapeCastRBSphereInteraction, BoxShapeCastRBCapsuleInteraction,
        BoxShapeCastRBBoxInteraction, BoxShapeCastRBConvexPolyhedronInteraction,
        BoxShapeCastRBCustomTriangleMeshInteraction, BoxShapeCastCharacterInteraction>(classId);
}

void ShapeCastModule::onInsert()
{
    // Until this has run, the engine has no interaction class from this table for a cast and a
    // target.
    registerPairs(pairs);
}

void ShapeCastModule::onRemove()
{
    // Has to name the same table as onInsert, or entries would stay registered after the module
    // has gone.
    unregisterPairs(pairs);
}

} // namespace tvk
