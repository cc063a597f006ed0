// Which collision detector serves which pair of shapes, and what else the rigid-body layer asks of the detectors.
// This unit reaches up to them.
#include "rigidbody/tvk_rigidbodymodule.h"

#include "detectors/tvk_rbboxcapsuledetector.h"
#include "detectors/tvk_rbboxcustomtrianglemeshdetector.h"
#include "detectors/tvk_rbboxdetector.h"
#include "detectors/tvk_rbcapsuledetector.h"
#include "detectors/tvk_rbconvexpolyhedroncapsuledetector.h"
#include "detectors/tvk_rbconvexpolyhedroncustomtrianglemeshdetector.h"
#include "detectors/tvk_rbconvexpolyhedrondetector.h"
#include "detectors/tvk_rbconvexpolyhedronspheredetector.h"
#include "detectors/tvk_rbroundcustomtrianglemeshdetectors.h"
#include "detectors/tvk_rbspheredetectors.h"
#include "rigidbody/tvk_rbsolveconstraintsevent.h"

namespace tvk {
namespace {

// Sphere, capsule, box and convex polyhedron are paired with each other and themselves, 10
// entries, and each of the four with the three mesh kinds, 12 more. No pair is listed twice, not
// even in the opposite order, and no entry joins two mesh kinds. The order within an entry need
// not be that of the detector's name: `RBConvexPolyhedronSphereDetector` has the sphere first.
constexpr InteractionPair detectorPairs[] = {
    InteractionPair::of<RBSphereSphereDetector>(SPHERE_ELEMENT, SPHERE_ELEMENT),
    InteractionPair::of<RBSphereCustomTriangleMeshDetector>(SPHERE_ELEMENT, HEIGHT_FIELD_ELEMENT),
    InteractionPair::of<RBSphereCustomTriangleMeshDetector>(SPHERE_ELEMENT, TRIANGLE_MESH_ELEMENT),
    InteractionPair::of<RBSphereCustomTriangleMeshDetector>(SPHERE_ELEMENT, CUSTOM_TRIANGLE_MESH_ELEMENT),
    InteractionPair::of<RBConvexPolyhedronSphereDetector>(SPHERE_ELEMENT, CONVEX_POLYHEDRON_ELEMENT),

    InteractionPair::of<RBConvexPolyhedronDetector>(CONVEX_POLYHEDRON_ELEMENT, CONVEX_POLYHEDRON_ELEMENT),
    InteractionPair::of<RBConvexPolyhedronCustomTriangleMeshDetector>(CONVEX_POLYHEDRON_ELEMENT, HEIGHT_FIELD_ELEMENT),
    InteractionPair::of<RBConvexPolyhedronCustomTriangleMeshDetector>(CONVEX_POLYHEDRON_ELEMENT, TRIANGLE_MESH_ELEMENT),
    InteractionPair::of<RBConvexPolyhedronCustomTriangleMeshDetector>(CONVEX_POLYHEDRON_ELEMENT,
                                                                      CUSTOM_TRIANGLE_MESH_ELEMENT),

    InteractionPair::of<RBCapsuleDetector>(CAPSULE_ELEMENT, CAPSULE_ELEMENT),
    InteractionPair::of<RBConvexPolyhedronCapsuleDetector>(CAPSULE_ELEMENT, CONVEX_POLYHEDRON_ELEMENT),
    InteractionPair::of<RBCapsuleSphereDetector>(CAPSULE_ELEMENT, SPHERE_ELEMENT),
    InteractionPair::of<RBCapsuleCustomTriangleMeshDetector>(CAPSULE_ELEMENT, HEIGHT_FIELD_ELEMENT),
    InteractionPair::of<RBCapsuleCustomTriangleMeshDetector>(CAPSULE_ELEMENT, TRIANGLE_MESH_ELEMENT),
    InteractionPair::of<RBCapsuleCustomTriangleMeshDetector>(CAPSULE_ELEMENT, CUSTOM_TRIANGLE_MESH_ELEMENT),

    InteractionPair::of<RBBoxDetector>(BOX_ELEMENT, BOX_ELEMENT),
    InteractionPair::of<RBBoxCapsuleDetector>(BOX_ELEMENT, CAPSULE_ELEMENT),
    InteractionPair::of<RBConvexPolyhedronBoxDetector>(BOX_ELEMENT, CONVEX_POLYHEDRON_ELEMENT),
    InteractionPair::of<RBBoxSphereDetector>(BOX_ELEMENT, SPHERE_ELEMENT),
    InteractionPair::of<RBBoxCustomTriangleMeshDetector>(BOX_ELEMENT, HEIGHT_FIELD_ELEMENT),
    InteractionPair::of<RBBoxCustomTriangleMeshDetector>(BOX_ELEMENT, TRIANGLE_MESH_ELEMENT),
    InteractionPair::of<RBBoxCustomTriangleMeshDetector>(BOX_ELEMENT, CUSTOM_TRIANGLE_MESH_ELEMENT),
};

} // namespace

// Has to mirror `unregisterDetectors`: both pass the same constant table, so a pair added to it is
// registered and withdrawn without a change to either method.
void RigidBodyModule::registerDetectors()
{
    registerPairs(detectorPairs);
}

void RigidBodyModule::unregisterDetectors()
{
    unregisterPairs(detectorPairs);
}

// Gathers the body's contact rows by walking from its elements to their volatile interactions and
// asking each active collision detector for its rows. The array is handed on as it is and not
// emptied here, so a caller can collect the rows of several bodies in one array.
void RBSolveConstraintsEvent::getContactConstraints(RigidBody* body, Array<RBConstraint*>* rows) const
{
    for (Element const* element : *body->getElements()) {
        for (ElementInteraction* interaction : *element->getVolatileInteractions()) {
            // The capability test makes the cast below valid, as the list is typed for element
            // interactions in general and may hold other kinds. An inactive interaction is passed
            // over before its kind is asked.
            if (interaction->isActive() && interaction->hasCapability(RBCollisionDetector::classID()))
                static_cast<RBCollisionDetector*>(interaction)->collectConstraints(rows);
        }
    }
}

} // namespace tvk
