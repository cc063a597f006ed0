// A wheel's settings, frames and element.
#include "vehicle/tvk_vwheel.h"

#include "foundation/tvk_assert.h"
#include "math/tvk_requirefinite.h"
#include "vehicle/tvk_vehicle.h"
#include "vehicle/tvk_vwheelrbinteraction.h"

#include <cmath>

namespace tvk {

namespace {

// Each stops the program with `message` when the host's value is of no use; `message` names the call and argument.
/// The wheel's spin divides by the moment of inertia, which the radius and the mass give.
void requirePositive(float value, char const* message)
{
    // Zero, negatives and NaN fail the comparison; infinity fails the second test.
    if (!(value > 0.0f && std::isfinite(value)))
        fatalError(message);
}

} // namespace

// Each wheel given no material points here, so a change made through one such wheel's
// getMaterial() reaches them all.
VWheelMaterial VWheel::defaultMaterial;

VWheel::VWheel(VWheelMaterial* material) : VWheel(material, Frame()) {}

VWheel::VWheel(VWheelMaterial* material, Frame const& attachment) : localAttachmentFrame(attachment)
{
    requireFinite(attachment, "VWheel::VWheel: the attachment frame is not finite");
    setMaterial(material);
    // The default mass and radius go through no setter, so their inertia is worked out here.
    updateMomentOfInertia();
}

VWheel::~VWheel()
{
    // The element points back at this wheel, so it must not outlive it.
    destroyElement();
}

void VWheel::setMaterial(VWheelMaterial* tyre)
{
    material = tyre ? tyre : &defaultMaterial;
}

void VWheel::setLocalAttachmentFrame(Frame const& frame)
{
    requireFinite(frame, "VWheel::setLocalAttachmentFrame: the frame is not finite");
    localAttachmentFrame = frame;
    // The centre hangs from the frame, and the cached axle base has the frame's base multiplied
    // in, so both must be renewed. The centre takes the unloaded length until beforeSolve places
    // it by the measured one.
    placeCenter(nominalSpringLength);
    axleBaseValid = false;
}

void VWheel::setNominalSpringLength(float length)
{
    requireFinite(length, "VWheel::setNominalSpringLength: the length is not finite");
    nominalSpringLength = length;
    placeCenter(nominalSpringLength);
}

void VWheel::placeCenter(float length)
{
    localWheelCenter = localAttachmentFrame.getOrigin() - localAttachmentFrame.getYAxis().scale(length);
}

void VWheel::setRadius(float newRadius)
{
    requirePositive(newRadius, "VWheel::setRadius: the radius must be positive and finite");
    radius = newRadius;
    updateMomentOfInertia();
}

void VWheel::setMass(float newMass)
{
    requirePositive(newMass, "VWheel::setMass: the mass must be positive and finite");
    mass = newMass;
    updateMomentOfInertia();
}

void VWheel::updateMomentOfInertia()
{
    // The defaults, 10 and 0.2, give 0.5 * 10 * 0.04 = 0.2. The solve divides by this, so neither
    // factor may be 0.
    setMomentOfInertia(0.5f * mass * radius * radius);
}

void VWheel::setSteeringAngle(float angle)
{
    requireFinite(angle, "VWheel::setSteeringAngle: the angle is not finite");
    if (angle == steeringAngle)
        return;
    steeringAngle = angle;
    axleBaseValid = false;
}

bool VWheel::hasContact() const
{
    return links.ground && links.ground->hasContact();
}

RBElement* VWheel::getGroundElement() const
{
    return links.ground ? links.ground->getRBElement() : nullptr;
}

int VWheel::getContactGeometryData() const
{
    return links.ground ? links.ground->getGeometryData() : 0;
}

int VWheel::getContactExtraGeometryData() const
{
    return links.ground ? links.ground->getExtraGeometryData() : 0;
}

Matrix const& VWheel::getLocalAxleBase() const
{
    if (!axleBaseValid) {
        float const cosine = std::cos(steeringAngle);
        float const sine = std::sin(steeringAngle);
        // With an unrotated attachment, a quarter turn takes the third column, which the solve
        // uses as the heading, from (0, 0, 1) to (1, 0, 0).
        localAxleBase = Matrix(cosine, 0, sine, 0, 1, 0, -sine, 0, cosine) * localAttachmentFrame.getBase();
        axleBaseValid = true;
    }
    return localAxleBase;
}

Matrix VWheel::getLocalWheelBase() const
{
    float const cosine = std::cos(getAngle());
    float const sine = std::sin(getAngle());
    // Not cached, unlike the axle base, since the angle changes as the wheel spins. A positive
    // angle tips y towards z.
    return Matrix(1, 0, 0, 0, cosine, -sine, 0, sine, cosine) * getLocalAxleBase();
}

Point VWheel::getGlobalWheelCenter() const
{
    return getVehicle() ? getVehicle()->getFrame().transformToParent(localWheelCenter) : localWheelCenter;
}

Frame VWheel::toWorld(Frame const& local) const
{
    return getVehicle() ? getVehicle()->getFrame().transformToParent(local) : local;
}

Vector VWheel::getChassisVelocity(Point const& localPoint) const
{
    return getVehicle() ? getVehicle()->getLocalPointVelocity(localPoint) : Vector();
}

void VWheel::onInsert()
{
    // A second element would leave the first in the chassis's list with no wheel to delete it.
    if (links.element)
        return;
    links.element = new VWheelElement(this);
    getVehicle()->insertElement(links.element);
}

void VWheel::onRemove()
{
    destroyElement();
}

void VWheel::destroyElement()
{
    // The link is cleared first, so a second call, as when the destructor follows onRemove, finds
    // nothing to do.
    VWheelElement* const element = std::exchange(links.element, nullptr);
    if (!element)
        return;
    // The chassis lists the element without owning it, so the element must leave that list before
    // it is deleted.
    if (BoundedEntity* const chassis = element->getBoundedEntity())
        chassis->removeElement(element);
    delete element;
}

} // namespace tvk
