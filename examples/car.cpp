// Builds a rear-wheel-drive car and takes it over rolling ground: it pulls away, shifts up, turns and brakes.

#include <tovak.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace tvk;

constexpr int stepsPerSecond = 60;

class Gravity : public Action {
public:
    explicit Gravity(RigidBody* subject) : Action(subject), body(subject) {}

protected:
    void onUpdate(float /*dt*/) override { body->addAcceleration(0, -9.81f, 0, false); }

private:
    RigidBody* body;
};

struct Controls {
    char const* name;
    int seconds;
    unsigned int gear;
    float throttle;
    float steering;
    float brakeTorque;
};

// The vehicle owns the parts that are inserted into it. It faces +z, with y up and x to its left.
class Car : public Vehicle {
public:
    // The chassis is a rigid body: its frame, its mass in kg, and its inertia in kg m² about its centre of mass.
    Car(Point const& position, VWheelMaterial* tyre)
        : Vehicle(Frame(position), /*kg*/ 1000, Matrix::diagonal({1400, 1700, 400}))
    {
        for (int corner = 0; corner < 4; ++corner) {
            Point const attachment(corner % 2 == 0 ? 0.8f : -0.8f, 0, corner < 2 ? 1.25f : -1.25f);
            wheels[corner] = add(new VWheel(tyre, Frame(attachment)));
            wheels[corner]->setRadius(0.3f);
            wheels[corner]->setNominalSpringLength(0.2f);
            wheels[corner]->setSpringStiffness(40000);
        }

        // Drive-train parts spin about one axis, and take their moment of inertia in kg m². The motor's torque is the
        // throttle times 250 N m, and its friction 0.2 N m for each radian per second.
        motor = add(new VMotor(/*moment of inertia*/ 0.5f));
        motor->setDriveConstant0(250);
        motor->setBrakeConstant1(0.2f);
        VAxle* shaft = add(new VAxle(/*moment of inertia*/ 0.2f));

        // A ratio is the output's speed over the input's: neutral, first and second. A new gearbox is in gear 0 with
        // its clutch out, 0, and transmits nothing; a clutch of 1 passes up to the maximum torque, in N m.
        float const ratios[] = {0, 0.3f, 0.5f};
        gearbox = add(new VGearbox(3, ratios));
        gearbox->setAxle1(motor);
        gearbox->setAxle2(shaft);
        gearbox->setMaximumClutchTorque(400);
        gearbox->setClutch(1);

        auto* differential = add(new VDifferential);
        differential->setInAxle(shaft);
        differential->setOutAxle1(wheels[2]);
        differential->setOutAxle2(wheels[3]);
    }

    void apply(Controls const& controls)
    {
        gearbox->setGear(controls.gear);
        motor->setInput(controls.throttle);
        wheels[0]->setSteeringAngle(controls.steering);
        wheels[1]->setSteeringAngle(controls.steering);
        for (VWheel* wheel : wheels)
            wheel->setBrakeTorque(controls.brakeTorque);
        // The controls alone do not wake a parked car.
        requestActivation();
    }

    float getRPM() const { return VMotor::SIToRPM(motor->getAngularVelocity()); }
    VMotor const* getMotor() const { return motor; }

private:
    // Inserts a part and hands it back, so that it can be set up in the same line.
    template <class Part>
    Part* add(Part* part)
    {
        insertComponent(part);
        return part;
    }

    VWheel* wheels[4] = {};
    VMotor* motor = nullptr;
    VGearbox* gearbox = nullptr;
};

// The controls wake nothing, and a slow car could fall asleep under throttle: an action whose canDeactivate answers
// false keeps its entity awake.
class Ignition : public Action {
public:
    Ignition(Vehicle* car, VMotor const* carMotor) : Action(car), motor(carMotor) {}

protected:
    bool canDeactivate() const override { return motor->getInput() == 0; }

private:
    VMotor const* motor;
};

static void loadHills(RBHeightFieldGeometry& field)
{
    constexpr int samples = 65;
    constexpr float side = 256;

    std::vector<float> heights;
    for (int row = -samples / 2; row <= samples / 2; ++row) {
        for (int column = -samples / 2; column <= samples / 2; ++column)
            heights.push_back(0.5f * std::sin(0.5f * static_cast<float>(row)) * std::cos(static_cast<float>(column)));
    }
    field.loadGeometry(heights.data(), samples, samples, side, side);
}

// True when the car got up to speed and stopped again.
static bool drive()
{
    RBMaterial asphalt(0.8f, 0.7f, 0);
    VWheelMaterial tyre(/*static friction*/ 1.4f, /*dynamic friction*/ 1.2f, /*restitution*/ 0.5f,
                        /*rolling friction*/ 0.0001f);
    RBHeightFieldGeometry hills;
    loadHills(hills);

    Engine engine(new DefaultProximityDetector);
    engine.insert(new RigidBodyModule(new SorvanicSolver));
    engine.insert(new VehicleModule);

    auto* ground = new RigidBody;
    ground->insertElement(new RBHeightFieldElement(&hills, &asphalt));
    engine.insert(ground);

    auto* car = new Car(Point(0, 0.6f, 0), &tyre);
    engine.insert(car);
    engine.insert(new Gravity(car));
    engine.insert(new Ignition(car, car->getMotor()));

    Controls const trip[] = {{"first gear", 3, 1, 1, 0, 0},
                             {"second gear", 2, 2, 1, 0, 0},
                             {"turning", 2, 2, 0.5f, 0.1f, 0},
                             {"braking", 3, 0, 0, 0, 500}};
    float speed = 0;
    float topSpeed = 0;
    for (Controls const& controls : trip) {
        car->apply(controls);
        for (int second = 0; second < controls.seconds; ++second) {
            for (int step = 0; step < stepsPerSecond; ++step)
                engine.simulate(1.0f / stepsPerSecond);
            // The car's frame turns its own forward axis into the world's.
            Vector const forward = car->getFrame().transformToParent(Vector(0, 0, 1));
            speed = car->getVelocity().dot(forward);
            topSpeed = max(topSpeed, speed);
            std::printf("%-12s %5.1f km/h %5.0f rpm at (%5.1f, %5.1f)\n", controls.name, 3.6f * speed, car->getRPM(),
                        car->getOrigin().getX(), car->getOrigin().getZ());
        }
    }

    engine.destroyAll();
    return topSpeed > 5 && std::fabs(speed) < 0.5f;
}

int main()
{
    DebugAllocator allocator;
    MemoryManager::setAllocator(&allocator);

    bool const drove = drive();

    MemoryManager::flush();
    return drove && allocator.isEmpty() ? 0 : 1;
}
