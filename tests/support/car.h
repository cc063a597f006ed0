/// A car of 1000 kg on default wheels. It needs nothing but the library, so benchmarks can use it too:
///
///     engine.insert(new VehicleModule);
///     Car const car = makeCar(Frame(Point(0, Car::rideHeight, 0)));
///     engine.insert(car.vehicle); // and a gravity action for it
///     car.drive(Car::FIRST, 1);
#pragma once

#include "vehicle/tvk_vdifferential.h"
#include "vehicle/tvk_vehicle.h"
#include "vehicle/tvk_vehiclemodule.h"
#include "vehicle/tvk_vgearbox.h"
#include "vehicle/tvk_vmotor.h"
#include "vehicle/tvk_vwheel.h"

#include <array>

namespace test {

/// Plain pointers to a vehicle, which is the caller's, and to its parts, which are the vehicle's. The chassis has no
/// shape until the caller gives it one. Its wheels are attached level with its centre of mass, and it faces +z.
struct Car {
    enum Gear : unsigned int { REVERSE, NEUTRAL, FIRST, SECOND };
    /// Left is +x.
    enum Corner { FRONT_LEFT, FRONT_RIGHT, REAR_LEFT, REAR_RIGHT };

    static constexpr float mass = 1000;
    static constexpr float halfTrack = 0.8f;
    static constexpr float halfWheelbase = 1.25f;
    /// About the height of the origin at rest under the Earth's gravity.
    static constexpr float rideHeight = 0.273f;

    void drive(Gear gear, float throttle) const
    {
        gearbox->setGear(gear);
        motor->setInput(throttle);
    }

    void steer(float angle) const
    {
        wheels[FRONT_LEFT]->setSteeringAngle(angle);
        wheels[FRONT_RIGHT]->setSteeringAngle(angle);
    }

    /// On each wheel.
    void brake(float torque) const
    {
        for (tvk::VWheel* wheel : wheels)
            wheel->setBrakeTorque(torque);
    }

    /// Along the car's own z axis.
    float getSpeed() const { return vehicle->getFrame().getZAxis().dot(vehicle->getVelocity()); }

    tvk::Vehicle* vehicle = nullptr;
    std::array<tvk::VWheel*, 4> wheels{};
    /// These four are null in a cart.
    tvk::VMotor* motor = nullptr;
    tvk::VGearbox* gearbox = nullptr;
    tvk::VAxle* shaft = nullptr;
    tvk::VDifferential* differential = nullptr;
};

/// Makes a part and inserts it.
template <class Part, class... Arguments>
Part* addPart(tvk::Vehicle* vehicle, Arguments&&... arguments)
{
    Part* const part = new Part(std::forward<Arguments>(arguments)...);
    vehicle->insertComponent(part);
    return part;
}

/// A chassis on four free wheels.
inline Car makeCart(tvk::Frame const& frame, tvk::VWheelMaterial* tyre = nullptr)
{
    Car car;
    car.vehicle = new tvk::Vehicle(frame, Car::mass, tvk::Matrix::diagonal({1400, 1700, 400}));
    for (unsigned int corner = 0; corner < car.wheels.size(); ++corner) {
        tvk::Point const attachment(corner % 2 == 0 ? Car::halfTrack : -Car::halfTrack, 0,
                                    corner < 2 ? Car::halfWheelbase : -Car::halfWheelbase);
        car.wheels[corner] = addPart<tvk::VWheel>(car.vehicle, tyre, tvk::Frame(attachment));
    }
    return car;
}

/// The cart with a motor of 200 Nm that drives the rear wheels. It starts in neutral, with the clutch engaged.
inline Car makeCar(tvk::Frame const& frame, tvk::VWheelMaterial* tyre = nullptr)
{
    constexpr float ratios[] = {-0.5f, 0, 0.5f, 1};

    Car car = makeCart(frame, tyre);
    car.motor = addPart<tvk::VMotor>(car.vehicle, 0.5f);
    car.motor->setDriveConstant0(200);
    car.motor->setBrakeConstant1(0.2f);
    car.shaft = addPart<tvk::VAxle>(car.vehicle, 0.2f);

    car.gearbox = addPart<tvk::VGearbox>(car.vehicle, 4u, ratios);
    car.gearbox->setAxle1(car.motor);
    car.gearbox->setAxle2(car.shaft);
    car.gearbox->setGear(Car::NEUTRAL);
    car.gearbox->setMaximumClutchTorque(400);
    car.gearbox->setClutch(1);

    car.differential = addPart<tvk::VDifferential>(car.vehicle);
    car.differential->setInAxle(car.shaft);
    car.differential->setOutAxle1(car.wheels[Car::REAR_LEFT]);
    car.differential->setOutAxle2(car.wheels[Car::REAR_RIGHT]);
    return car;
}

} // namespace test
