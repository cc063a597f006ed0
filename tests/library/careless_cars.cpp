// Cars and their parts.

#include "library/careless_game.h"
#include "support/car.h"

#include <algorithm>

namespace test {

using namespace tvk;

// Makes cars with random controls, then drives them and changes their parts as deeds of the game.
// The game listens to the wheels and the motor, so its handlers can run while a part is being
// changed. For that reason a car is pinned during such a change, and the part at work stays listed
// in `partsInHand` until the change is done.
Vehicle* CarelessGame::makeVehicle(Frame const& place)
{
    Car const car = makeCar(place, tyres[random.below(2)].get());
    for (VWheel* wheel : car.wheels)
        wheel->setGroundContactEventHandler(this);
    car.motor->setMotorEventHandler(this);
    car.drive(Car::FIRST, random.uniform(0, 0.5f));
    car.steer(random.uniform(-0.6f, 0.6f));
    car.vehicle->insertElement(makeElement());
    listenTo(car.vehicle);
    return car.vehicle;
}

bool CarelessGame::driveCar()
{
    ThingRef const car = pick(CAR);
    if (!car)
        return false;
    // The capability decides which cast is right; parts of other kinds are passed over.
    for (VComponent* part : *car->as<Vehicle>()->getComponents()) {
        if (part->hasCapability(VWheel::classId())) {
            static_cast<VWheel*>(part)->setSteeringAngle(random.uniform(-0.6f, 0.6f));
            static_cast<VWheel*>(part)->setBrakeTorque(random.chance(0.4f) ? 3000 : 0);
        } else if (part->hasCapability(VMotor::classId())) {
            static_cast<VMotor*>(part)->setInput(random.uniform(-1, 1));
        } else if (part->hasCapability(VGearbox::classId())) {
            static_cast<VGearbox*>(part)->setGear(random.below(5));
            static_cast<VGearbox*>(part)->setClutch(random.uniform(0, 2));
        } else if (part->hasCapability(VDifferential::classId())) {
            static_cast<VDifferential*>(part)->setLock(random.uniform(-1, 1));
        }
    }
    car->entity->requestActivation();
    return true;
}

/// A hook that runs while a wheel comes off must not delete the car or that wheel.
bool CarelessGame::changeCarPart()
{
    ThingRef const car = pick(CAR);
    if (!car)
        return false;
    Raise const pin(car->pins);
    auto* const vehicle = car->as<Vehicle>();
    // This refers to the vehicle's own list, so it changes as parts come and go.
    Array<VComponent*> const& parts = *vehicle->getComponents();

    // A car without parts always gets a wheel, so the draw of a part below has at least one to
    // choose from.
    if (parts.isEmpty() || random.chance(0.3f)) {
        Frame const attachment(randomPoint(random));
        addPart<VWheel>(vehicle, tyres[random.below(2)].get(), attachment)->setGroundContactEventHandler(this);
        return true;
    }
    VComponent* const part = parts[random.below(parts.getCardinality())];
    // An outer call further up the stack is still using this part.
    if (std::find(partsInHand.begin(), partsInHand.end(), part) != partsInHand.end())
        return false;
    partsInHand.push_back(part);
    if (part->hasCapability(VWheel::classId()) && random.chance(0.5f)) {
        static_cast<VWheel*>(part)->setRadius(random.uniform(0.2f, 0.5f));
        vehicle->removeComponent(part);
        vehicle->insertComponent(part);
    } else {
        // Half of these parts are deleted while still in the vehicle, the others after leaving it.
        if (random.chance(0.5f))
            vehicle->removeComponent(part);
        delete part;
    }
    // Nested calls have taken off their own entries by now, so the last one is this call's.
    partsInHand.pop_back();
    return true;
}

} // namespace test
