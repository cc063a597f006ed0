// The classes that the rigid-body module makes by ID. This unit reaches up to the shapes.
#include "rigidbody/tvk_rigidbodymodule.h"

#include "rigidbody/joints/tvk_rbangularjointlimit.h"
#include "rigidbody/joints/tvk_rbangularmotor.h"
#include "rigidbody/joints/tvk_rbangularspringdamper.h"
#include "rigidbody/joints/tvk_rbballjoint.h"
#include "rigidbody/joints/tvk_rbfixedjoint.h"
#include "rigidbody/joints/tvk_rbfixedorientationjoint.h"
#include "rigidbody/joints/tvk_rbhingejoint.h"
#include "rigidbody/joints/tvk_rblinearjointlimit.h"
#include "rigidbody/joints/tvk_rblinearmotor.h"
#include "rigidbody/joints/tvk_rbprismaticjoint.h"
#include "rigidbody/joints/tvk_rbslidingjoint.h"
#include "rigidbody/joints/tvk_rbspringdamper.h"
#include "rigidbody/tvk_rbcontactconstraint.h"
#include "rigidbody/tvk_rbmaterial.h"
#include "rigidbody/tvk_rigidbody.h"
#include "shapes/tvk_rbshapeelements.h"

namespace tvk {

// Makes an item from its numeric class ID by way of the list of types below. The list holds
// concrete classes only by name, so a base does not stand for its subclasses or they for it: ID
// 2036 belongs to the entry `RBSlidingJoint`, while 2008, the ID of `RBConstraint`, has no entry
// although several of its subclasses do.
Item* RigidBodyModule::createInstanceOf(unsigned int classId)
{
    // A new class that is to be made by ID needs an entry here and its header above, since a class
    // must be complete before it can be instantiated. It also needs a default constructor that can
    // be reached, as the ID is all that is passed in.
    return createOneOf<
        RigidBody, RBMaterial,
        // Shapes
        RBSphereGeometry, RBSphereElement, RBCapsuleGeometry, RBCapsuleElement, RBBoxGeometry, RBBoxElement,
        RBConvexPolyhedronGeometry, RBConvexPolyhedronElement, RBTriangleMeshGeometry, RBTriangleMeshElement,
        RBCustomTriangleMeshElement, RBHeightFieldGeometry, RBHeightFieldElement,
        // Rows
        RBPointConstraint, RBContactConstraint, RBLinearConstraint, RBAngularConstraint, RBAngularLinearConstraint,
        // Joints
        RBBallJoint, RBFixedJoint, RBFixedOrientationJoint, RBHingeJoint, RBPrismaticJoint, RBSlidingJoint,
        RBAngularJointLimit, RBLinearJointLimit, RBAngularMotor, RBLinearMotor, RBSpringDamper, RBAngularSpringDamper>(
        classId);
}

} // namespace tvk
