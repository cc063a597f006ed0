// Measures how far the solver's settings leave bodies from what physics says, and what each setting costs.
//
// A box rests on a slope inside its friction cone, a tall stack stands, a small bob swings on a long arm from a ball
// joint, and a ball bounces. Physics says that the box and the stack do not move, that the pendulum keeps its swing
// with the period of the exact pendulum, and that a ball dropped from a height h with restitution e rises to e^2 h.
// Each scene is built in three headings, turned with its gravity, and each figure is given as the range over them:
// physics says that a turned scene does the same. Each setting is timed in several rounds, and its time a step is
// given as the median of its ratios to the time of the default settings in the same round, so that the figures hold
// while the machine's speed drifts.
//
// With --quick, as the tests run it, every setting runs once and the times mean little.

#include <tovak.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

using namespace tvk;

namespace {

constexpr float gravity = 9.81f;
constexpr float timeStep = 1.0f / 60;
constexpr double pi = 3.14159265358979323846;
/// The rounds in which every setting is timed; the quick run has one.
constexpr int timingRounds = 7;

struct Settings {
    SorvanicSolver::FrictionModel frictionModel = SorvanicSolver::PRESTEP_FRICTION;
    unsigned int iterations = 20;
    float tolerance = 0.01f;
    float errorReduction = 20;
};

Settings const defaults;

char const* nameOf(SorvanicSolver::FrictionModel model)
{
    switch (model) {
    case SorvanicSolver::NO_FRICTION:
        return "none";
    case SorvanicSolver::SLIDING_DIRECTION_FRICTION:
        return "sliding direction";
    case SorvanicSolver::TANGENT_BASIS_FRICTION:
        return "tangent basis";
    case SorvanicSolver::PRESTEP_FRICTION:
        return "pre-step";
    }
    return "?";
}

std::string describe(Settings const& settings)
{
    char text[100];
    std::snprintf(text, sizeof text, "%-17s %3u iterations, tolerance %g, error reduction %g",
                  nameOf(settings.frictionModel), settings.iterations, static_cast<double>(settings.tolerance),
                  static_cast<double>(settings.errorReduction));
    return text;
}

/// Which way a scene faces: it is built in its own axes, with gravity along -y, and then turned.
struct Heading {
    char const* name;
    Vector rotation;
};

Heading const headings[] = {
    {"unturned", {}},
    {"a quarter turn about y", {0, static_cast<float>(pi / 2), 0}},
    {"2.5 rad about (1, 2, 3)", Vector(1, 2, 3).normalize() * 2.5f},
};

// Pulls at its body in every step, and keeps the body awake: a body that falls asleep stops, which would hide what
// the solver does to it.
class Gravity : public Action {
public:
    Gravity(RigidBody* subject, Vector const& pull) : Action(subject), body(subject), acceleration(pull) {}

private:
    void onUpdate(float /*dt*/) override { body->addAcceleration(acceleration, /*activate*/ false); }
    bool canDeactivate() const override { return false; }

    RigidBody* body;
    Vector acceleration;
};

SorvanicSolver* makeSolver(Settings const& settings)
{
    auto* solver = new SorvanicSolver(settings.frictionModel, settings.iterations, settings.tolerance);
    solver->setErrorReduction(settings.errorReduction);
    return solver;
}

/// A world whose solver has the given settings, turned to a heading. Frames and points are given and read in the
/// scene's own axes. Shapes and materials given to it must outlive it.
class Lab {
public:
    Lab(Settings const& settings, Heading const& heading)
        : module(new RigidBodyModule(makeSolver(settings))), turn(Matrix().rotate(heading.rotation))
    {
        engine.insert(module);
    }
    Lab(Lab const&) = delete;
    Lab& operator=(Lab const&) = delete;
    ~Lab() { engine.destroyAll(); }

    RigidBody* addFixed(RBElement* shape, Frame const& frame)
    {
        auto* body = new RigidBody(turn.transformToParent(frame));
        body->insertElement(shape);
        engine.insert(body);
        return body;
    }

    RigidBody* addBody(RBElement* shape, Frame const& frame, float mass)
    {
        auto* body = new RigidBody(turn.transformToParent(frame), mass);
        body->insertElement(shape);
        RBUtil::computeInertiaTensor(body);
        engine.insert(body);
        engine.insert(new Gravity(body, turn.transformToParent(Vector(0, -gravity, 0))));
        return body;
    }

    /// In the scene's own axes.
    Point getOrigin(RigidBody const* body) const { return turn.transformToLocal(body->getOrigin()); }
    Vector getVelocity(RigidBody const* body) const { return turn.transformToLocal(body->getVelocity()); }
    Point toWorld(Point const& point) const { return turn.transformToParent(point); }

    void insert(Item* item) { engine.insert(item); }
    RigidBody* getWorldAnchor() { return module->getWorldAnchor(); }

    /// Steps for `seconds`, calling `observe` with the time after every step.
    template <class Observe>
    void run(float seconds, Observe observe)
    {
        int const stepCount = static_cast<int>(std::lround(seconds / timeStep));
        for (int step = 1; step <= stepCount; ++step) {
            auto const start = std::chrono::steady_clock::now();
            engine.simulate(timeStep);
            steppingSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            observe(static_cast<double>(step) * timeStep);
        }
        steps += stepCount;
    }

    double getSecondsPerStep() const { return steppingSeconds / steps; }

private:
    Engine engine{new DefaultProximityDetector};
    RigidBodyModule* module = nullptr;
    Frame turn;
    double steppingSeconds = 0;
    int steps = 0;
};

/// What one run of a scene gives: its figures, in the order of its table's columns, and its time a step.
struct Outcome {
    std::vector<double> figures;
    double secondsPerStep = 0;
};

/// The runs of a scene in each heading, in the order of `headings`.
using Outcomes = std::vector<Outcome>;

struct Row {
    std::string label;
    std::function<Outcomes()> measure;
    /// Whether the row has the default settings. The times of a group's rows are compared with its default's.
    bool isReference = false;
    std::string group;
};

struct Column {
    char const* heading;
    /// A printf format for the figure, without a width.
    char const* format;
};

// The slope is tilted well inside the friction cone: even the dynamic friction holds the box.
constexpr float slopeAngle = 0.35f; // radians, about 20 degrees; its tangent is 0.36
constexpr float slopeStaticFriction = 0.6f;
constexpr float slopeDynamicFriction = 0.5f;
constexpr float slopeSeconds = 4;

/// How far a box resting on a slope creeps downhill, in metres.
Outcome restOnSlope(Settings const& settings, Heading const& heading)
{
    RBMaterial grip(/*static friction*/ 1, /*dynamic friction*/ 1, /*restitution*/ 0);
    RBMaterial wood(slopeStaticFriction, slopeDynamicFriction, 0);
    RBBoxGeometry slab(20, 2, 20);
    RBBoxGeometry cube(1, 1, 1);
    Lab lab(settings, heading);

    // The slope's surface passes through the origin; the box sits on it at the distance at which contacts rest.
    Frame tilt;
    tilt.rotate(Vector(0, 0, slopeAngle));
    Vector const uphill = tilt.transformToParent(Vector(1, 0, 0));
    Vector const normal = tilt.transformToParent(Vector(0, 1, 0));
    lab.addFixed(new RBBoxElement(&slab, &grip), Frame(tilt.getBase(), Point() - normal));
    RigidBody* box = lab.addBody(new RBBoxElement(&cube, &wood), Frame(tilt.getBase(), Point() + normal * 0.51f),
                                 /*mass*/ 1);
    Point const start = lab.getOrigin(box);

    lab.run(slopeSeconds, [](double) {});

    double const creep = -static_cast<double>((lab.getOrigin(box) - start).dot(uphill));
    return {{creep}, lab.getSecondsPerStep()};
}

constexpr int stackHeight = 12;
constexpr float stackSeconds = 10;

/// How far the boxes of a stack drift sideways, and how far its top sinks, in metres.
Outcome standInStack(Settings const& settings, Heading const& heading)
{
    // The floor and the boxes share it, so each contact has the product of two, 0.49.
    RBMaterial wood(/*static friction*/ 0.7f, /*dynamic friction*/ 0.7f, /*restitution*/ 0);
    RBBoxGeometry slab(20, 2, 20);
    RBBoxGeometry cube(1, 1, 1);
    Lab lab(settings, heading);

    lab.addFixed(new RBBoxElement(&slab, &wood), Frame(Point(0, -1, 0)));
    // Each box rests 0.01 above the one below, as touching shapes do.
    std::vector<RigidBody*> boxes;
    for (int level = 0; level < stackHeight; ++level) {
        auto const height = 0.51f + 1.01f * static_cast<float>(level);
        boxes.push_back(lab.addBody(new RBBoxElement(&cube, &wood), Frame(Point(0, height, 0)), /*mass*/ 1));
    }
    std::vector<Point> starts;
    for (RigidBody const* box : boxes)
        starts.push_back(lab.getOrigin(box));

    lab.run(stackSeconds, [](double) {});

    double drift = 0;
    for (std::size_t level = 0; level < boxes.size(); ++level) {
        Vector const offset = lab.getOrigin(boxes[level]) - starts[level];
        drift = std::max(drift, std::hypot(static_cast<double>(offset.getX()), static_cast<double>(offset.getZ())));
    }
    double const sink = static_cast<double>(starts.back().getY() - lab.getOrigin(boxes.back()).getY());
    return {{drift, sink}, lab.getSecondsPerStep()};
}

constexpr float armLength = 2;
constexpr float bobRadius = 0.05f;
constexpr float swingAmplitude = 0.35f; // radians, about 20 degrees
constexpr float swingSeconds = 15;

/// The arithmetic-geometric mean of a and b, in double: the reference must be far finer than what it checks.
double arithmeticGeometricMean(double a, double b)
{
    while (std::abs(a - b) > 1e-15 * a) {
        double const mean = (a + b) / 2;
        b = std::sqrt(a * b);
        a = mean;
    }
    return a;
}

/// The period, in seconds, of a rigid body swinging from rest at `amplitude` about a fixed point at `arm` metres from
/// its centre of mass, with the moment of inertia m k^2 about that centre.
///
/// It swings as a point on the arm L = arm + k^2 / arm would. At a small amplitude the period is 2 pi sqrt(L / g); at
/// the amplitude a it is that divided by the arithmetic-geometric mean of 1 and cos(a / 2).
double exactPeriod(double arm, double squaredRadiusOfGyration, double amplitude)
{
    double const equivalentArm = arm + squaredRadiusOfGyration / arm;
    return 2 * pi * std::sqrt(equivalentArm / gravity) / arithmeticGeometricMean(1, std::cos(amplitude / 2));
}

/// How far a pendulum's period is off, how much of its swing it loses in each period, in percent, and how far its arm
/// stretches, in millimetres.
Outcome swingOnBallJoint(Settings const& settings, Heading const& heading)
{
    RBMaterial stone(0, 0, 0);
    RBSphereGeometry bob(bobRadius);
    Lab lab(settings, heading);

    Point const pivot(0, armLength, 0);
    Point const released = pivot + Vector(std::sin(swingAmplitude), -std::cos(swingAmplitude), 0) * armLength;
    RigidBody* body = lab.addBody(new RBSphereElement(&bob, &stone), Frame(released), /*mass*/ 1);
    lab.insert(new RBBallJoint(lab.getWorldAnchor(), body, lab.toWorld(pivot), /*blockInteractions*/ false));
    // computeInertiaTensor gives the bob the inertia of the box around it, which the exact period takes into account.
    double const squaredRadiusOfGyration =
        static_cast<double>(body->getInertiaTensor().getMatrix()(0, 0) / body->getMass());

    // The bob passes the lowest point towards -x once in every period; the times are interpolated between steps.
    std::vector<double> crossings;
    std::vector<double> swings{swingAmplitude};
    double previousX = static_cast<double>(swingAmplitude);
    double previousTime = 0;
    double stretch = 0;
    lab.run(swingSeconds, [&](double time) {
        Vector const arm = lab.getOrigin(body) - pivot;
        double const x = static_cast<double>(arm.getX());
        double const angle = std::atan2(x, -static_cast<double>(arm.getY()));
        stretch = std::max(stretch, std::abs(static_cast<double>(arm.getLength()) - armLength));
        if (previousX > 0 && x <= 0) {
            crossings.push_back(previousTime + (time - previousTime) * previousX / (previousX - x));
            swings.push_back(0);
        }
        swings.back() = std::max(swings.back(), std::abs(angle));
        previousX = x;
        previousTime = time;
    });

    double const period = (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
    double const expected = exactPeriod(armLength, squaredRadiusOfGyration, swingAmplitude);
    // After the release, each entry of swings is the widest angle in the period that begins at a crossing. Its widest
    // point comes first, as the swing dies down, k - 1/2 periods after the release for the k-th. The last entry is cut
    // short by the end of the run.
    double const fullSwings = static_cast<double>(swings.size() - 2);
    double const kept = swings[swings.size() - 2] / swingAmplitude;
    double const lossPerPeriod = 1 - std::pow(kept, 1 / (fullSwings - 0.5));
    return {{100 * (period / expected - 1), 100 * lossPerPeriod, 1000 * stretch}, lab.getSecondsPerStep()};
}

constexpr float dropHeight = 2;
constexpr float ballRadius = 0.25f;
constexpr float bounceSeconds = 2.5f;

/// The height of a ball's first bounce, in percent of e^2 h, for a ball dropped from h with restitution e.
Outcome bounce(Settings const& settings, float restitution, Heading const& heading)
{
    // Contacts take the product of the two materials' restitutions.
    RBMaterial floorMaterial(0.5f, 0.5f, /*restitution*/ 1);
    RBMaterial rubber(0.5f, 0.5f, restitution);
    RBBoxGeometry slab(20, 2, 20);
    RBSphereGeometry sphere(ballRadius);
    Lab lab(settings, heading);

    lab.addFixed(new RBBoxElement(&slab, &floorMaterial), Frame(Point(0, -1, 0)));
    RigidBody* ball = lab.addBody(new RBSphereElement(&sphere, &rubber), Frame(Point(0, dropHeight + ballRadius, 0)),
                                  /*mass*/ 1);

    // The highest the ball's lowest point gets once it has first moved up.
    bool rising = false;
    double peak = 0;
    lab.run(bounceSeconds, [&](double) {
        float const upward = lab.getVelocity(ball).getY();
        if (!rising && upward > 0)
            rising = true;
        if (rising && peak >= 0 && upward > 0)
            peak = std::max(peak, static_cast<double>(lab.getOrigin(ball).getY() - ballRadius));
        if (rising && upward <= 0)
            peak = -std::abs(peak); // the first bounce is over; the sign marks it
    });

    double const expected = static_cast<double>(restitution * restitution * dropHeight);
    return {{100 * std::abs(peak) / expected}, lab.getSecondsPerStep()};
}

/// Lists of values for each setting, of which a row is made for every combination. An empty list stands for the
/// default.
struct Choices {
    std::vector<SorvanicSolver::FrictionModel> frictionModels;
    std::vector<unsigned int> iterations;
    std::vector<float> tolerances;
    std::vector<float> errorReductions;
};

template <class Value>
std::vector<Value> orDefault(std::vector<Value> const& values, Value defaultValue)
{
    return values.empty() ? std::vector<Value>{defaultValue} : values;
}

bool isDefault(Settings const& settings)
{
    return settings.frictionModel == defaults.frictionModel && settings.iterations == defaults.iterations &&
           settings.tolerance == defaults.tolerance && settings.errorReduction == defaults.errorReduction;
}

/// Appends a row that measures `scene` for each combination of the choices; `prefix` begins each label and names
/// the group.
using Scene = std::function<Outcome(Settings const&, Heading const&)>;

/// Runs the scene in each heading.
Outcomes measureInEveryHeading(Scene const& scene, Settings const& settings)
{
    Outcomes outcomes;
    for (Heading const& heading : headings)
        outcomes.push_back(scene(settings, heading));
    return outcomes;
}

void addRows(std::vector<Row>* rows, Scene const& scene, Choices const& choices, std::string const& prefix = "")
{
    for (auto model : orDefault(choices.frictionModels, defaults.frictionModel)) {
        for (unsigned int iterations : orDefault(choices.iterations, defaults.iterations)) {
            for (float tolerance : orDefault(choices.tolerances, defaults.tolerance)) {
                for (float errorReduction : orDefault(choices.errorReductions, defaults.errorReduction)) {
                    Settings const settings{model, iterations, tolerance, errorReduction};
                    rows->push_back({prefix + describe(settings),
                                     [scene, settings] { return measureInEveryHeading(scene, settings); },
                                     isDefault(settings), prefix});
                }
            }
        }
    }
}

// Friction matters only where bodies touch, so the pendulum and the bounce keep the default friction model.
std::vector<SorvanicSolver::FrictionModel> const frictionModels{SorvanicSolver::SLIDING_DIRECTION_FRICTION,
                                                                SorvanicSolver::TANGENT_BASIS_FRICTION,
                                                                SorvanicSolver::PRESTEP_FRICTION};
std::vector<unsigned int> const contactIterations{5, 10, 20, 40};
std::vector<float> const tolerances{0.01f, 0.001f};
/// A firmer correction of errors in position than the default 20, tried where it might help.
constexpr float firmErrorReduction = 60;

std::vector<Row> contactRows(Scene const& scene)
{
    std::vector<Row> rows;
    addRows(&rows, scene, {frictionModels, contactIterations, tolerances, {}});
    addRows(&rows, scene,
            {{SorvanicSolver::TANGENT_BASIS_FRICTION, SorvanicSolver::PRESTEP_FRICTION},
             {20, 40},
             {},
             {firmErrorReduction}});
    return rows;
}

std::vector<Row> pendulumRows()
{
    std::vector<Row> rows;
    addRows(&rows, swingOnBallJoint,
            {{}, {10, 20, 40, 80, 160}, tolerances, {defaults.errorReduction, firmErrorReduction}});
    return rows;
}

std::vector<Row> bounceRows()
{
    std::vector<Row> rows;
    for (float restitution : {0.5f, 0.8f, 1.0f}) {
        char prefix[20];
        std::snprintf(prefix, sizeof prefix, "e %.1f, ", static_cast<double>(restitution));
        auto const scene = [restitution](Settings const& settings, Heading const& heading) {
            return bounce(settings, restitution, heading);
        };
        addRows(&rows, scene, {{}, {}, {}, {defaults.errorReduction, firmErrorReduction, 5, 0}}, prefix);
        if (restitution == 0.8f)
            addRows(&rows, scene, {{}, {5, 40}, {0.01f, 0.001f}, {}}, prefix);
    }
    return rows;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::size_t const middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

/// Runs every row in each round, and prints for each figure the range over the headings of its medians over the
/// rounds, then the medians of its time a step and of that time's ratio to the reference. The figures vary from round
/// to round too, as the solver's result depends on the order of addresses.
void tabulate(char const* title, std::vector<Column> const& columns, std::vector<Row> const& rows, int rounds)
{
    std::size_t const headingCount = std::size(headings);
    // By row, then by heading and column, one value for each round.
    std::vector<std::vector<std::vector<double>>> figures(
        rows.size(), std::vector<std::vector<double>>(headingCount * columns.size()));
    std::vector<std::vector<double>> times(rows.size());
    std::vector<std::vector<double>> ratios(rows.size());
    std::vector<std::size_t> references(rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        auto const isGroupDefault = [&](Row const& other) {
            return other.isReference && other.group == rows[row].group;
        };
        references[row] =
            static_cast<std::size_t>(std::find_if(rows.begin(), rows.end(), isGroupDefault) - rows.begin());
    }
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t row = 0; row < rows.size(); ++row) {
            Outcomes const outcomes = rows[row].measure();
            double seconds = 0;
            for (std::size_t heading = 0; heading < headingCount; ++heading) {
                for (std::size_t column = 0; column < columns.size(); ++column)
                    figures[row][heading * columns.size() + column].push_back(outcomes[heading].figures[column]);
                seconds += outcomes[heading].secondsPerStep / static_cast<double>(headingCount);
            }
            times[row].push_back(seconds);
        }
        for (std::size_t row = 0; row < rows.size(); ++row)
            ratios[row].push_back(times[row].back() / times[references[row]].back());
    }

    std::printf("\n%s\nheadings:", title);
    for (Heading const& heading : headings)
        std::printf(" %s;", heading.name);
    std::printf("\n%-72s", "settings");
    for (Column const& column : columns)
        std::printf(" %24s", column.heading);
    std::printf(" %12s %12s\n", "us a step", "x default");
    for (std::size_t row = 0; row < rows.size(); ++row) {
        std::printf("%-72s", rows[row].label.c_str());
        for (std::size_t column = 0; column < columns.size(); ++column) {
            std::vector<double> medians;
            for (std::size_t heading = 0; heading < headingCount; ++heading)
                medians.push_back(median(figures[row][heading * columns.size() + column]));
            auto const [low, high] = std::minmax_element(medians.begin(), medians.end());
            char range[64];
            std::snprintf(range, sizeof range,
                          (std::string(columns[column].format) + " to " + columns[column].format).c_str(), *low, *high);
            std::printf(" %24s", range);
        }
        std::printf(" %12.1f %12.2f%s\n", 1e6 * median(times[row]), median(ratios[row]),
                    rows[row].isReference ? "  (default)" : "");
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool const quick = argc == 2 && std::string_view(argv[1]) == "--quick";
    int const rounds = quick ? 1 : timingRounds;

    DebugAllocator allocator;
    MemoryManager::setAllocator(&allocator);

    tabulate("A box on a 20 degree slope, static friction 0.6: how far it creeps in 4 s", {{"creep m", "%.4f"}},
             contactRows(restOnSlope), rounds);
    tabulate("A stack of 12 boxes, friction 0.49 at each contact, over 10 s", {{"drift m", "%.3f"}, {"sink m", "%.4f"}},
             contactRows(standInStack), rounds);
    tabulate("A bob of radius 0.05 m on a ball joint 2 m from it, swinging 20 degrees for 15 s",
             {{"period %", "%.3f"}, {"lost %/swing", "%.3f"}, {"stretch mm", "%.2f"}}, pendulumRows(), rounds);
    tabulate("A ball dropped 2 m: its first bounce against e^2 h", {{"height %", "%.1f"}}, bounceRows(), rounds);

    MemoryManager::flush();
    std::printf("\n%u blocks leaked\n", allocator.getAllocationCount());
    return allocator.isEmpty() ? 0 : 1;
}
