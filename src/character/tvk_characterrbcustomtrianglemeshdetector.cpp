#include "character/tvk_characterrbcustomtrianglemeshdetector.h"

#include "character/tvk_charactercontacts.h"
#include "foundation/tvk_scratch.h"

#include <algorithm>

namespace tvk {
namespace {

/// Lasting contacts of a capsule for any one normal: one lying on a surface is held up at its two ends.
constexpr unsigned int contactsPerCapsule = 2;

/// An axis that passes a triangle's inside nearer than this, with an end on either side, goes through it.
constexpr float pierceDistance = 0.0001f;
/// Stands for a pierced triangle's distance; being negative, it has the triangle tested again in the next pass.
constexpr float piercedSeparation = -1;

bool hasMovedBeyond(LineSegment const& from, LineSegment const& to, float distance)
{
    return max(from.getOrigin().getSquaredDistanceTo(to.getOrigin()),
               from.getEndPoint().getSquaredDistanceTo(to.getEndPoint())) > square(distance);
}

/// A world point on the side of any surface where the capsule belongs: where its limb comes from.
Point getLimbOrigin(CharacterGeometry const* capsule)
{
    Bone const* const bone = capsule->getBone1();
    return (bone->getParent() ? bone->getParent() : bone)->getAbsoluteFrame().getOrigin();
}

} // namespace

/// One capsule's turn at the triangles near it.
struct CharacterRBCustomTriangleMeshDetector::Pass {
    /// `travel` is how far the capsule moves against the mesh in this step, in the mesh's frame, and `margin` is the
    /// collision margin.
    Pass(RBTriangleContactManager* manager, Frame const& meshFrame, CharacterGeometry* capsule, RBMaterial* material,
         Vector const& travel, float margin)
        : manager(manager), meshFrame(meshFrame), capsule(capsule), material(material),
          axis(meshFrame.transformToLocal(capsule->getAxis())), movementBound(travel.getLength() + margin),
          reach(capsule->getRadius() + margin + movementBound)
    {}

    /// True when the axis pierces the triangle.
    bool testTriangle(Triangle const& triangle) const;
    void reportPiercing(Triangle const& triangle, Point const& crossing, float startHeight) const;
    /// The arguments are in the mesh's frame.
    void reportContact(Point const& onMesh, Point const& onAxis, Direction const& normal) const;

    RBTriangleContactManager* manager = nullptr;
    Frame const& meshFrame;
    CharacterGeometry* capsule = nullptr;
    RBMaterial* material = nullptr;
    /// In the mesh's frame.
    LineSegment axis;
    /// How much nearer the capsule can come to any triangle in this step.
    float movementBound = 0.0f;
    /// The farthest that the axis can be from a triangle that it has a contact with.
    float reach = 0.0f;
};

bool CharacterRBCustomTriangleMeshDetector::Pass::testTriangle(Triangle const& triangle) const
{
    float along = 0;
    float s = 0;
    float t = 0;
    float const distance =
        std::sqrt(axis.getExtent().getLengthSquared() > 0.0f ? triangle.getSquaredDistanceTo(axis, &along, &s, &t)
                                                             : triangle.getSquaredDistanceTo(axis.getOrigin(), &s, &t));
    Point const onMesh = triangle.getPointAt(s, t);

    if (distance < pierceDistance && s > 0.0f && t > 0.0f && s + t < 1.0f) {
        Direction const normal = triangle.getNormal();
        float const startHeight = normal.dot(axis.getOrigin() - triangle.getOrigin());
        if (startHeight * normal.dot(axis.getEndPoint() - triangle.getOrigin()) < 0.0f) {
            reportPiercing(triangle, onMesh, startHeight);
            return true;
        }
    }

    manager->reportClosestFeature(s, t, distance - capsule->getRadius());
    if (distance <= reach) {
        Point const onAxis = axis.getPointAt(along);
        if (Direction const normal(onAxis - onMesh); !normal.isZero())
            reportContact(onMesh, onAxis, normal);
    }
    return false;
}

/// Pushes the end that has gone through back to the side that the limb comes from, whichever way the triangle faces.
void CharacterRBCustomTriangleMeshDetector::Pass::reportPiercing(Triangle const& triangle, Point const& crossing,
                                                                 float startHeight) const
{
    Direction const faceNormal = triangle.getNormal();
    bool const comesFromBehind = faceNormal.dot(meshFrame.transformToLocal(getLimbOrigin(capsule)) - crossing) < 0.0f;
    bool const startIsThrough = (startHeight < 0.0f) != comesFromBehind;

    manager->reportClosestFeature(RBTriangleContactManager::FACE, 0, piercedSeparation);
    reportContact(crossing, startIsThrough ? axis.getOrigin() : axis.getEndPoint(),
                  comesFromBehind ? -faceNormal : faceNormal);
}

CharacterRBCustomTriangleMeshDetector&
CharacterRBCustomTriangleMeshDetector::operator=(CharacterRBCustomTriangleMeshDetector const& other)
{
    if (this != &other) {
        clear();
        CharacterRBCollisionDetector::operator=(other);
    }
    return *this;
}

void CharacterRBCustomTriangleMeshDetector::Pass::reportContact(Point const& onMesh, Point const& onAxis,
                                                                Direction const& normal) const
{
    manager->reportContact(meshFrame.transformToParent(onMesh),
                           meshFrame.transformToParent(onAxis - normal.scale(capsule->getRadius())),
                           meshFrame.transformToParent(normal), capsule->getRigidBody(), material);
}

void CharacterRBCustomTriangleMeshDetector::onRemove()
{
    CharacterRBCollisionDetector::onRemove();
    clear();
}

void CharacterRBCustomTriangleMeshDetector::onDeactivate()
{
    CharacterRBCollisionDetector::onDeactivate();
    if (flushesOnDeactivation()) {
        clear();
        triangleContactManagers.flush();
        placements.flush();
    }
}

bool CharacterRBCustomTriangleMeshDetector::hasContact() const
{
    return std::any_of(triangleContactManagers.begin(), triangleContactManagers.end(),
                       [](RBTriangleContactManager const* manager) { return manager->getContactCount() > 0; });
}

void CharacterRBCustomTriangleMeshDetector::setManagerCount(unsigned int count)
{
    while (triangleContactManagers.getCardinality() > count) {
        unsigned int const last = triangleContactManagers.getCardinality() - 1;
        RBTriangleContactManager* const manager = triangleContactManagers.removeElement(last);
        placements.removeElement(last);
        manager->clear();
        delete manager;
    }
    while (triangleContactManagers.getCardinality() < count) {
        auto* const manager = new RBTriangleContactManager(this);
        manager->setElement(getRBElement());
        manager->getContactManager()->setMaximumContactCount(contactsPerCapsule);
        triangleContactManagers.insert(manager);
        placements.insert(Placement());
    }
}

void CharacterRBCustomTriangleMeshDetector::onInteract(float dt)
{
    CharacterRBCollisionDetector::onInteract(dt);
    static Scratch<Array<unsigned int>> piercing;
    ScopedClear const clearPiercing(piercing);

    Array<CharacterGeometry*> const& capsules = *getCharacterElement()->getGeometries();
    Frame const meshFrame = getRBElement()->getGlobalGeometryFrame();
    setManagerCount(capsules.getCardinality());
    for (unsigned int index = 0; index < capsules.getCardinality(); ++index) {
        if (!canTouch(capsules[index]))
            triangleContactManagers[index]->clear();
        else if (testCapsule(index, meshFrame, dt))
            piercing.insert(index);
    }

    releaseContinuations(piercing);
    submitContacts();
}

/// True when the capsule's axis pierces a triangle.
bool CharacterRBCustomTriangleMeshDetector::testCapsule(unsigned int index, Frame const& meshFrame, float dt)
{
    CharacterGeometry* const capsule = getCharacterElement()->getGeometries()->getElement(index);
    RBTriangleContactManager* const manager = triangleContactManagers[index];
    RBMaterial* const ownMaterial = getCharacter()->getMaterial();
    RBMaterial* const material = ownMaterial ? ownMaterial : getSurfaceMaterial(getCharacterElement());
    Vector const travel = meshFrame.transformToLocal(getRelativeVelocity(capsule) * -dt);
    Pass const pass(manager, meshFrame, capsule, material, travel, getCollisionEpsilon());
    Placement& placement = placements[index];
    bool const isReseated = dropContactsIfReseated(placement, pass);
    voidDistancesIfDisplaced(placement, pass, isReseated);

    AABB const box = getBoxAround(pass.axis, capsule->getRadius());
    manager->begin({box.getOrigin() + travel * 0.5f, box.getExtent() + (travel * 0.5f).abs()}, pass.movementBound);
    bool pierces = false;
    while (RBCachedTriangle const* const cached = manager->getNextTriangle()) {
        if (pass.testTriangle(cached->getRBTriangle().getTriangle()))
            pierces = true;
    }
    manager->finish(dt);
    return pierces;
}

/// Contacts go with the body. They say nothing of a capsule that has been reseated: one that has changed bodies, been
/// moved on its body by an animation, changed its radius, or taken over the index of another. True when it has.
bool CharacterRBCustomTriangleMeshDetector::dropContactsIfReseated(Placement& placement, Pass const& pass) const
{
    RigidBody const* const body = pass.capsule->getRigidBody();
    LineSegment const axisOnBody = body->getFrame().transformToLocal(pass.capsule->getAxis());
    float const radius = pass.capsule->getRadius();
    bool const isReseated = body != placement.body || radius != placement.radius ||
                            hasMovedBeyond(placement.axisOnBody, axisOnBody, getCollisionEpsilon());
    if (isReseated) {
        pass.manager->getContactManager()->clear();
        placement.body = body;
        placement.axisOnBody = axisOnBody;
        placement.radius = radius;
    }
    return isReseated;
}

/// A triangle is skipped until the movement bounds of later passes add up past the distance it was measured at. No
/// linear velocity accounts for a limb's swing, or for the host putting either side elsewhere: a capsule that has gone
/// further than its last pass allowed, or has been reseated, has every triangle measured again.
void CharacterRBCustomTriangleMeshDetector::voidDistancesIfDisplaced(Placement& placement, Pass const& pass,
                                                                     bool isReseated)
{
    if (isReseated || hasMovedBeyond(placement.axisInMesh, pass.axis, placement.movementBound))
        pass.manager->voidTriangleDistances();
    placement.axisInMesh = pass.axis;
    placement.movementBound = pass.movementBound;
}

/// What continues a piercing capsule lies beyond the surface, where its contacts would hold the limb fast.
void CharacterRBCustomTriangleMeshDetector::releaseContinuations(Array<unsigned int> const& piercing)
{
    Array<CharacterGeometry*> const& capsules = *getCharacterElement()->getGeometries();
    for (unsigned int const through : piercing) {
        for (unsigned int index = 0; index < capsules.getCardinality(); ++index) {
            if (capsules[index]->getBone1() == capsules[through]->getBone2() && piercing.find(index) == notFound)
                triangleContactManagers[index]->clear();
        }
    }
}

void CharacterRBCustomTriangleMeshDetector::submitContacts()
{
    forEachCapsule([this](CharacterGeometry* capsule, unsigned int index) {
        RBTriangleContactManager* const manager = triangleContactManagers[index];
        manager->getContactManager()->lineUp(capsule->getAxis(), getCollisionEpsilon());
        for (unsigned int contact = 0; contact < manager->getContactCount(); ++contact) {
            RBContactConstraint* const row = manager->getContact(contact);
            row->setRelativeSurfaceVelocity(-capsule->getVirtualVelocity(row->getPoint()));
            row->setElement1(getRBElement());
            module->insertConstraint(row);
        }
    });
}

} // namespace tvk
