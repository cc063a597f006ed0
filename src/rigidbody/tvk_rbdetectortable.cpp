// Which collision detector serves which pair of shapes, and what else the rigid-body layer asks of the detectors.
// This unit reaches up to them.
#include "rigidbody/tvk_rigidbodymodule.h"

#include "core/tvk_engine.h"
#include "detectors/tvk_rbboxcapsuledetector.h"
#include "detectors/tvk_rbboxcustomtrianglemeshdetector.h"
#include "detectors/tvk_rbboxdetector.h"
#include "detectors/tvk_rbcapsuledetector.h"
#include "detectors/tvk_rbconvexpolyhedroncustomtrianglemeshdetector.h"
#include "detectors/tvk_rbroundcustomtrianglemeshdetectors.h"
#include "detectors/tvk_rbspheredetectors.h"
#include "rigidbody/tvk_rbsolveconstraintsevent.h"

namespace tvk {
namespace {

template <class Detector>
ElementInteraction* make()
{
    return new Detector;
}

struct DetectorPair {
    ElementType typeA;
    ElementType typeB;
    ElementInteraction* (*makePrototype)();
};

constexpr DetectorPair detectorPairs[] = {
    {SPHERE_ELEMENT, SPHERE_ELEMENT, make<RBSphereSphereDetector>},
    {SPHERE_ELEMENT, HEIGHT_FIELD_ELEMENT, make<RBSphereCustomTriangleMeshDetector>},
    {SPHERE_ELEMENT, TRIANGLE_MESH_ELEMENT, make<RBSphereCustomTriangleMeshDetector>},
    {SPHERE_ELEMENT, CUSTOM_TRIANGLE_MESH_ELEMENT, make<RBSphereCustomTriangleMeshDetector>},

    {CONVEX_POLYHEDRON_ELEMENT, HEIGHT_FIELD_ELEMENT, make<RBConvexPolyhedronCustomTriangleMeshDetector>},
    {CONVEX_POLYHEDRON_ELEMENT, TRIANGLE_MESH_ELEMENT, make<RBConvexPolyhedronCustomTriangleMeshDetector>},
    {CONVEX_POLYHEDRON_ELEMENT, CUSTOM_TRIANGLE_MESH_ELEMENT, make<RBConvexPolyhedronCustomTriangleMeshDetector>},

    {CAPSULE_ELEMENT, CAPSULE_ELEMENT, make<RBCapsuleDetector>},
    {CAPSULE_ELEMENT, SPHERE_ELEMENT, make<RBCapsuleSphereDetector>},
    {CAPSULE_ELEMENT, HEIGHT_FIELD_ELEMENT, make<RBCapsuleCustomTriangleMeshDetector>},
    {CAPSULE_ELEMENT, TRIANGLE_MESH_ELEMENT, make<RBCapsuleCustomTriangleMeshDetector>},
    {CAPSULE_ELEMENT, CUSTOM_TRIANGLE_MESH_ELEMENT, make<RBCapsuleCustomTriangleMeshDetector>},

    {BOX_ELEMENT, BOX_ELEMENT, make<RBBoxDetector>},
    {BOX_ELEMENT, CAPSULE_ELEMENT, make<RBBoxCapsuleDetector>},
    {BOX_ELEMENT, SPHERE_ELEMENT, make<RBBoxSphereDetector>},
    {BOX_ELEMENT, HEIGHT_FIELD_ELEMENT, make<RBBoxCustomTriangleMeshDetector>},
    {BOX_ELEMENT, TRIANGLE_MESH_ELEMENT, make<RBBoxCustomTriangleMeshDetector>},
    {BOX_ELEMENT, CUSTOM_TRIANGLE_MESH_ELEMENT, make<RBBoxCustomTriangleMeshDetector>},
};

} // namespace

void RigidBodyModule::registerDetectors()
{
    for (DetectorPair const& pair : detectorPairs)
        getEngine()->registerVolatileInteraction(pair.typeA, pair.typeB, pair.makePrototype());
}

void RigidBodyModule::unregisterDetectors()
{
    for (DetectorPair const& pair : detectorPairs)
        getEngine()->unregisterVolatileInteraction(pair.typeA, pair.typeB);
}

void RBSolveConstraintsEvent::getContactConstraints(RigidBody* body, Array<RBConstraint*>* rows) const
{
    for (Element const* element : *body->getElements()) {
        for (ElementInteraction* interaction : *element->getVolatileInteractions()) {
            if (interaction->isActive() && interaction->hasCapability(RBCollisionDetector::classID()))
                static_cast<RBCollisionDetector*>(interaction)->collectConstraints(rows);
        }
    }
}

} // namespace tvk
