#include "detectors/tvk_rbcontactmanager.h"

#include "math/tvk_linesegment.h"
#include "rigidbody/tvk_rigidbody.h"
#include "rigidbody/tvk_rigidbodymodule.h"

namespace tvk {
namespace {

/// Contacts count against the same limit when the cosine between their normals is above this.
constexpr float groupAlignment = 0.99f;

RigidBodyModule* getLender(RBContactConstraint const* row)
{
    return row->getBody1()->getRigidBodyModule();
}

/// Returns a row that no list of this step holds yet. A pair outlives its module by a moment when the module leaves,
/// and then has no one to return its rows to.
void release(RBContactConstraint* row)
{
    if (RigidBodyModule* const lender = getLender(row))
        lender->destroyContactConstraint(row);
    else
        delete row;
}

/// Returns a row that the module's list of this step may hold, which takes a search of that list.
void giveBack(RBContactConstraint* row)
{
    if (RigidBodyModule* const lender = getLender(row))
        lender->removeConstraint(row);
    release(row);
}

} // namespace

RBContactManager& RBContactManager::operator=(RBContactManager const& other)
{
    maximumContactCount = other.maximumContactCount;
    timeStep = other.timeStep;
    epsilon = other.epsilon;
    velocityScaling = other.velocityScaling;
    return *this;
}

void RBContactManager::collectConstraints(Array<RBConstraint*>* rows) const
{
    for (RBManagedContact const& record : records)
        rows->insert(record.constraint);
}

void RBContactManager::lineUp(LineSegment const& core, float margin) const
{
    for (RBManagedContact const& record : records) {
        RBContactConstraint* const row = record.constraint;
        if (row->getConstraintError() < margin) {
            Point const point = row->getPoint();
            row->setPoint(point + row->getAxis1().getPerpendicularProjection(core.getClosestPoint(point) - point));
        }
    }
}

void RBContactManager::clear()
{
    for (RBManagedContact const& record : records)
        giveBack(record.constraint);
    records.clear();
}

void RBContactManager::begin(float dt)
{
    timeStep = dt;
    for (unsigned int index = 0; index < records.getCardinality();) {
        RBManagedContact& record = records[index];
        RBContactConstraint* const row = record.constraint;
        Direction const normal = updateContact(&record);
        if (record.drift <= square(epsilon) &&
            hasContact(row->getBody1(), row->getBody2(), row->getPoint(), normal, row->getConstraintError())) {
            ++index;
        } else {
            // A pair runs once in a step and hands its rows to the module after this, so last step's rows are in no
            // list.
            release(row);
            records.removeElement(index);
        }
    }
}

Direction RBContactManager::updateContact(RBManagedContact* record)
{
    RBContactConstraint* const row = record->constraint;
    Direction const normal(row->getAxis1());
    Point const point1 = row->getBody1()->getFrame().transformToParent(record->localPoint1);
    Point const point2 = row->getBody2()->getFrame().transformToParent(record->localPoint2);

    row->setPoint(point1.getMidpointTo(point2));
    row->setConstraintError(normal.dot(point2 - point1));
    record->drift = normal.getPerpendicularProjection(point2 - point1).getLengthSquared();
    return normal;
}

bool RBContactManager::hasContact(RigidBody* body1, RigidBody* body2, Point const& point, Direction const& normal,
                                  float separation) const
{
    if (separation < epsilon)
        return true;
    if (velocityScaling <= 0.0f)
        return false;
    float const closingSpeed = normal.dot(body1->getGlobalPointVelocity(point) - body2->getGlobalPointVelocity(point));
    return separation < epsilon + timeStep * max(0.0f, closingSpeed) * velocityScaling;
}

void RBContactManager::insertContact(Point const& point1, Point const& point2, Direction const& normal,
                                     std::intptr_t geometryData1, std::intptr_t geometryData2, RigidBody* body1,
                                     RigidBody* body2, RBMaterial* material1, RBMaterial* material2,
                                     int extraGeometryData1, int extraGeometryData2)
{
    // Rows come from the module of the bodies; without one there are none.
    RigidBodyModule* const lender = body1->getRigidBodyModule();
    float const separation = normal.dot(point2 - point1);
    Point const midpoint = point1.getMidpointTo(point2);
    if (!lender || !hasContact(body1, body2, midpoint, normal, separation))
        return;

    RBManagedContact* record = claimRecord(midpoint, normal);
    // A contact that moves on to another feature, such as the next triangle, may have reached another material.
    bool const keepsMaterials = record && record->constraint->getGeometryData1() == geometryData1 &&
                                record->constraint->getGeometryData2() == geometryData2;
    if (!record)
        record = appendRecord(lender, body1, body2);
    RBContactConstraint* const row = record->constraint;
    if (!keepsMaterials)
        lender->applyMaterials(row, material1, material2);

    row->setContact(midpoint, normal, separation, geometryData1, geometryData2);
    row->setExtraGeometryData1(extraGeometryData1);
    row->setExtraGeometryData2(extraGeometryData2);
    record->localPoint1 = body1->getFrame().transformToLocal(point1);
    record->localPoint2 = body2->getFrame().transformToLocal(point2);
    record->drift = 0;
}

/// Among the records with this normal: the one at the same place, impulse and all; or else, when there is no room for
/// another, the nearest, reset. Null when the contact needs a record of its own.
RBContactManager::RBManagedContact* RBContactManager::claimRecord(Point const& point, Direction const& normal)
{
    unsigned int groupSize = 0;
    RBManagedContact* nearest = nullptr;
    float leastSquaredDistance = 0;
    for (RBManagedContact& record : records) {
        if (normal.dot(record.constraint->getAxis1()) <= groupAlignment)
            continue;
        ++groupSize;
        float const squaredDistance = point.getSquaredDistanceTo(record.constraint->getPoint());
        if (squaredDistance < square(epsilon))
            return &record;
        if (!nearest || squaredDistance < leastSquaredDistance) {
            nearest = &record;
            leastSquaredDistance = squaredDistance;
        }
    }

    if (!nearest || groupSize < maximumContactCount)
        return nullptr;
    nearest->constraint->reset();
    return nearest;
}

RBContactManager::RBManagedContact* RBContactManager::appendRecord(RigidBodyModule* lender, RigidBody* body1,
                                                                   RigidBody* body2)
{
    epsilon = lender->getCollisionEpsilon();

    RBManagedContact record;
    record.constraint = lender->createContactConstraint();
    record.constraint->reset();
    record.constraint->setBody1(body1);
    record.constraint->setBody2(body2);
    record.constraint->setElement1(nullptr);
    record.constraint->setElement2(nullptr);
    records.insert(record);
    return &records.getLastElement();
}

} // namespace tvk
