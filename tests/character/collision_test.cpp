/*
 * Checks the contacts that character capsules make with each other and with rigid shapes, from
 * single contact rows up to whole figures under random change. Each test builds an arena, adds
 * limbs, chains and ground to it, steps it, and then reads either the contact rows of that step or
 * where the bones ended up. The weightless arena has neither gravity nor sleep, so a pose set by
 * hand gives rows that can be predicted to a small tolerance; the plain arena serves falling,
 * rolling and sleeping. Expected values are worked out from the gap between two surfaces, a
 * capsule radius shared by nearly all capsules, and the contact margin. The last tests change or
 * destroy bones, elements, bodies and modules between steps or inside event handlers, to show that
 * no contact outlives what made it.
 */
#include "support/characters.h"
#include "support/contacts.h"
#include "support/matchers.h"
#include "support/polyhedra.h"
#include "support/random.h"
#include "support/terrain.h"
#include "tovak.h"

using namespace tvk;
using namespace test;

namespace {

// Poses are written in terms of this: an axis at height `radius` over level ground just touches
// it, so `radius + gap` leaves `gap` between the surfaces.
constexpr float radius = 0.1f;
constexpr float exact = 1e-4f;

enum Ground { BOX, POLYHEDRON, MESH, CUSTOM_MESH, HEIGHT_FIELD };
// Tests loop over this list to cover every kind of ground. The random tests draw an index with
// `below(5)`, so that number has to follow the length of the list.
constexpr Ground allGrounds[] = {BOX, POLYHEDRON, MESH, CUSTOM_MESH, HEIGHT_FIELD};

class Arena : public CharacterWorld {
public:
    /// A character of one capsule, from its simulated root "root" to the animated "tip".
    Character* addLimb(Point const& from, Point const& to)
    {
        auto* const root = new Bone("root", Frame(from), 1, nullptr);
        // The tip's frame is relative to the root, hence the difference; a limb from (9, 0, 0) to
        // (11, 0, 0) gets a tip at (2, 0, 0).
        auto* const tip = new Bone("tip", Frame(Point(to - from)), root);
        auto* const limb = new Character(root);
        limb->insertGeometry(root, tip, radius, 1);
        return insertCharacter(limb);
    }

    /// Simulated bones "0", "1", ... at the points, on free ball joints, with a capsule from each to the next.
    Character* addChain(std::vector<Point> const& points)
    {
        // Points are given in the character's own coordinates, not relative to the parent bone as
        // in addLimb.
        CharacterFactory factory(CharacterFactory::CHARACTER_COORDINATES);
        for (int index = 0; index < static_cast<int>(points.size()); ++index) {
            // Bone "0" gets the parent name "-1", which no bone has. For n points the chain ends
            // up with n - 1 capsules, where capsule i joins bones i and i + 1; capsuleOf is called
            // with that numbering.
            std::string const name = std::to_string(index), parent = std::to_string(index - 1);
            factory.insertBone(name.c_str(), parent.c_str(), Frame(points[index]), 1, &points[index] != &points.back());
            factory.insertGeometry(parent.c_str(), name.c_str(), radius, 1);
        }
        return insertCharacter(factory.computeCharacter());
    }

    template <class ElementClass, class Geometry>
    RigidBody* addStatic(Geometry* geometry, Frame const& frame = {})
    {
        RigidBody* const body = addStaticBody(frame);
        attach<ElementClass>(body, geometry);
        return body;
    }

    /// Its surface is the plane y = 0 of `frame`.
    RigidBody* addGround(Ground ground, Frame const& frame = {})
    {
        Terrain const terrain(12, 12);
        // The solid grounds are centred one unit down. The box is 2 high and the polyhedron
        // reaches 1 to each side of its centre, so both have their top at y = 0 of `frame`, level
        // with the meshes and the height field.
        Frame const below = frame.transformToParent(at(0, -1, 0));
        switch (ground) {
        case BOX:
            return addBox(below, {12, 2, 12}, 0);
        case POLYHEDRON:
            return addStatic<RBConvexPolyhedronElement>(make<Polyhedron>(boxData(6, 1, 6)), below);
        case MESH:
            return addStatic<RBTriangleMeshElement>(make<Mesh>(terrain.toMesh()), frame);
        case CUSTOM_MESH:
            return addStatic<RBCustomTriangleMeshElement>(make<HostMesh>(terrain.toMesh()), frame);
        // HEIGHT_FIELD lands here, so a new enumerator without a case of its own would silently
        // become a height field.
        default:
            return addStatic<RBHeightFieldElement>(make<HeightField>(terrain), frame);
        }
    }

    // These two have their tops at the frame's origin.
    RigidBody* addPebble(Frame const& frame) { return addSphere(frame.transformToParent(at(0, -0.03f, 0)), 0.03f, 0); }
    RigidBody* addLog(Frame const& frame)
    {
        // The log lies along z, so a limb along x crosses it at right angles and touches it at a
        // single place.
        return addStatic<RBCapsuleElement>(make<RBCapsuleGeometry>(Vector(0, 0, 1), 0.3f),
                                           frame.transformToParent(at(0, -0.3f, 0)));
    }
};

struct WeightlessArena : Arena {
    WeightlessArena()
    {
        setGravity({});
        // No motion can fall below a negative threshold, so nothing goes to sleep, not even bodies
        // that hang still for want of gravity.
        module->setDeactivationThreshold(-1);
    }
};

Point placeOf(Character const* character, char const* bone)
{
    return character->getBone(bone)->getAbsoluteFrame().getOrigin();
}

// Measures bone origins, not capsule surfaces: a limb lying on ground at y = 0 gives about
// `radius`, not 0.
float lowestBone(Character const* character)
{
    float lowest = FLT_MAX;
    for (Bone const* bone : *character->getBones())
        lowest = std::min(lowest, bone->getAbsoluteFrame().getOrigin().getY());
    return lowest;
}

CharacterGeometry* capsuleOf(Character const* character, unsigned int index = 0)
{
    return getCapsules(character)->getGeometries()->getElement(index);
}

// Contact rows and events carry the capsule as an integer. The cast is valid only for the side
// that belongs to a character; the other side's data means something else.
CharacterGeometry const* asCapsule(std::intptr_t geometryData)
{
    return reinterpret_cast<CharacterGeometry const*>(geometryData);
}

// Positive when the surfaces are apart, negative when they overlap. The distance between the axes
// has no sign, so two capsules of radius 0.1 never give less than -0.2, however far one has gone
// through the other.
float gapBetween(CharacterGeometry const* a, CharacterGeometry const* b)
{
    return std::sqrt(a->getAxis().getSquaredDistanceTo(b->getAxis())) - a->getRadius() - b->getRadius();
}

/// A chain whose last link crosses above its first, at (0.5, 0) in x and z, with `gap` between their surfaces.
std::vector<Point> loopWithGap(float gap)
{
    // The axes are two radii plus the gap apart: a gap of 0.015 puts the last link at y = 0.215
    // over the first at y = 0. The links between them go round by x = 1 and z = 1, well away from
    // the crossing.
    float const y = 2 * radius + gap;
    return {{0, 0, 0}, {1, 0, 0}, {1, y, 1}, {0.5f, y, 1}, {0.5f, y, -1}};
}

// Capsule against capsule

TEST(CharacterCapsules, TouchWithinTheMarginHalfwayBetweenTheirSurfaces)
{
    for (bool const isOneCharacter : {true, false}) {
        for (float const gap : {-0.05f, 0.0f, 0.015f, 0.025f}) {
            SCOPED_TRACE(testing::Message() << isOneCharacter << " " << gap);
            WeightlessArena arena;
            std::vector<Point> const loop = loopWithGap(gap);
            // The two separate limbs take the same places as the first and last links of the loop,
            // so one set of expectations serves both arrangements.
            Character* const lower = isOneCharacter ? arena.addChain(loop) : arena.addLimb(loop[0], loop[1]);
            Character* const upper = isOneCharacter ? lower : arena.addLimb(loop[3], loop[4]);
            lower->setInternalCollisions(true);
            // A group mask of 0 shares no group with anything, yet the row is still expected: the
            // masks decide only about capsules within one character.
            if (!isOneCharacter)
                upper->setGeometryCollisionGroupMask("root", "tip", 0);

            Contacts const rows = stepAndGetContacts(arena);

            ASSERT_EQ(rows.size(), gap < margin ? 1u : 0u);
            for (RBContactConstraint const* row : rows) {
                // The error is zero at a gap of half the margin, not at touching. Capsules that
                // just touch, with a gap of 0, already have an error of -margin / 2 and are pushed
                // apart.
                EXPECT_NEAR(row->getConstraintError(), gap - margin / 2, exact);
                // The lower surface is at y = 0.1 and the upper at 0.1 + gap, so a gap of 0.015
                // puts the point at 0.1075.
                EXPECT_TRUE(isNear(row->getPoint(), Point(0.5f, radius + gap / 2, 0), exact));
                EXPECT_TRUE(isNear(getNormalFrom(capsuleOf(lower)->getRigidBody(), row), Vector(0, 1, 0), exact));
                // Whichever way round the pair is stored, the geometry data must be in the same
                // order as the bodies.
                EXPECT_EQ(asCapsule(row->getGeometryData1())->getRigidBody(), row->getBody1());
                EXPECT_EQ(asCapsule(row->getGeometryData2())->getRigidBody(), row->getBody2());
                // Two characters multiply their materials, giving 0.95 * 0.95 = 0.9025; within one
                // character the material counts once.
                EXPECT_NEAR(row->getStaticFriction(), isOneCharacter ? 0.95f : 0.95f * 0.95f, exact);
                EXPECT_NEAR(row->getDynamicFriction(), isOneCharacter ? 0.9f : 0.9f * 0.9f, exact);
            }
        }
    }
}

TEST(CharacterCapsules, OverlappingLimbsPushEachOtherApart)
{
    WeightlessArena arena;
    Character* const loop = arena.addChain(loopWithGap(-0.1f));
    loop->setInternalCollisions(true);
    // These limbs cross at x = 10, far from the loop, with axes 0.1 apart, so they overlap by 0.1
    // just as the loop's links do.
    Character* const one = arena.addLimb({9, 0, 0}, {11, 0, 0});
    Character* const other = arena.addLimb({10, 0.1f, -1}, {10, 0.1f, 1});

    arena.run(0.5f);

    EXPECT_GT(gapBetween(capsuleOf(loop, 0), capsuleOf(loop, 3)), 0);
    EXPECT_GT(gapBetween(capsuleOf(one), capsuleOf(other)), 0);
    // Being apart is not enough: the limb that began on top must still be there, not pushed out
    // through the other.
    EXPECT_GT(placeOf(other, "root").getY(), placeOf(one, "root").getY());
}

TEST(CharacterCapsules, SelfCollisionFollowsEveryChangeToTheFigure)
{
    WeightlessArena arena;
    // At this gap the error of the row is zero, so nothing pushes the links and the loop keeps its
    // pose through all the steps below.
    Character* const loop = arena.addChain(loopWithGap(margin / 2));
    // Each count takes a step first, so a change made before it has had the chance to reach the
    // contacts.
    auto const rowCount = [&] { return stepAndGetContacts(arena).size(); };
    // With "1", "2" and "3" animated, the first and last links are both carried by the root's
    // body, and a body does not collide with itself.
    auto const setTypes = [&](Bone::BoneType type) {
        for (char const* name : {"1", "2", "3"})
            loop->getBone(name)->setType(type);
    };
    EXPECT_EQ(rowCount(), 0u) << "off by default";
    loop->setInternalCollisions(true);
    EXPECT_EQ(rowCount(), 1u) << "neighbours share a bone";

    loop->setGeometryCollisionGroupMask("3", "4", 2);
    EXPECT_EQ(rowCount(), 0u) << "no common group";

    auto* const extra = new CharacterElement;
    // This capsule lies exactly where the masked one does but has the default mask, so the row
    // that returns can only come from the new element.
    extra->insertGeometry(loop->getBone("3"), loop->getBone("4"), radius, 1);
    loop->insertElement(extra);
    EXPECT_EQ(rowCount(), 1u) << "a filled element came";
    // Removing the element does not delete it; the test still holds it and inserts it again below.
    loop->removeElement(extra);
    EXPECT_EQ(rowCount(), 0u) << "and went";
    // While the character is out of the engine it gets no notice from there of the new element, so
    // the pair has to be found on insertion.
    arena.engine.remove(loop);
    loop->insertElement(extra);
    arena.engine.insert(loop);
    EXPECT_EQ(rowCount(), 1u) << "it came back outside the engine";

    setTypes(Bone::ANIMATED);
    loop->setGeometryCollisionGroupMask("0", "1", 1); // Rebuilds the candidates in any case.
    EXPECT_EQ(rowCount(), 0u) << "one body carries both";
    setTypes(Bone::SIMULATED);
    EXPECT_EQ(rowCount(), 1u) << "two bodies again";
}

// Capsule against shapes

TEST(CharacterShapes, RowsAgreeWithTheGeometry)
{
    using AddShape = std::function<RigidBody*(Arena&, Frame const&)>;
    auto const ground = [](Ground kind) -> AddShape {
        return [kind](Arena& arena, Frame const& frame) { return arena.addGround(kind, frame); };
    };
    // Each of these has its top at the frame's origin.
    auto const ridge = [](Frame const& frame) {
        // A quarter turn halved, 45 degrees about z, stands the unit cube on an edge. Its upper
        // edge is then sqrt(0.5), about 0.707, above the centre, and lowering the centre by as
        // much brings that edge to the origin, running along z across the limb.
        return frame.transformToParent(Frame(Matrix().rotate(Vector(0, 0, pi / 4)), Point(0, -std::sqrt(0.5f), 0)));
    };
    AddShape const sphere = [](Arena& arena, Frame const& frame) { return arena.addPebble(frame); };
    AddShape const capsule = [](Arena& arena, Frame const& frame) { return arena.addLog(frame); };
    AddShape const boxEdge = [&](Arena& arena, Frame const& frame) { return arena.addBox(ridge(frame), {1, 1, 1}, 0); };
    AddShape const polyhedronEdge = [&](Arena& arena, Frame const& frame) {
        return arena.addStatic<RBConvexPolyhedronElement>(arena.make<Polyhedron>(cubeData()), ridge(frame));
    };
    // The slab is only 0.02 long in z, so the edge under the limb is very short.
    AddShape const shortEdge = [&](Arena& arena, Frame const& frame) {
        return arena.addStatic<RBConvexPolyhedronElement>(arena.make<Polyhedron>(boxData(0.5f, 0.5f, 0.01f)),
                                                          ridge(frame));
    };
    auto const through = [&](auto makeDetector) -> AddShape {
        return [=](Arena& arena, Frame const& frame) {
            // The registration replaces the detector for this pair of element types in this arena
            // only. It comes before the ground and the limb are added, so their interaction is
            // made with the given detector.
            arena.engine.registerVolatileInteraction(CHARACTER_ELEMENT, HEIGHT_FIELD_ELEMENT, makeDetector());
            return arena.addGround(HEIGHT_FIELD, frame);
        };
    };
    AddShape const fieldDetector = through([] { return new CharacterRBHeightFieldDetector; });
    AddShape const genericDetector = through([] { return new CharacterRBInteraction; });

    // The limb runs along x, with its lower end, or all of it, `gap` above the shape.
    constexpr float level = 0, raised = 0.6f, half = margin / 2;
    // `tipRise` lifts the tip over the root's height, so 0 gives a level limb and 0.6 one that
    // touches with its lower end alone. `errorOffset` is what the row's error lies below the true
    // gap: half the margin for most detectors, 0 for the mesh and the generic one.
    struct Case {
        char const* name;
        AddShape addShape;
        float tipRise, gap;
        std::size_t rowCount;
        float errorOffset;
    };
    // Take "box, one end": the root's axis end is at y = 0.1 - 0.02 = 0.08 and the tip at 0.68, so
    // one row with an error of -0.02 - half is due. Gaps of -0.102 and -0.098 put the axis end at
    // -0.002 and 0.002, just on either side of the face, where a detector has to change how it
    // finds the normal without any jump in the result.
    Case const cases[] = {
        {"sphere", sphere, level, 0.01f, 1, half},
        {"sphere, clear", sphere, level, 0.03f, 0, half},
        {"sphere's centre in the limb", sphere, level, -0.08f, 1, half},
        {"capsule", capsule, level, -0.04f, 1, half},
        {"capsule, clear", capsule, level, 0.03f, 0, half},
        {"box, flat", ground(BOX), level, 0.01f, 2, half},
        {"box, one end", ground(BOX), raised, -0.02f, 1, half},
        {"box, end inside", ground(BOX), raised, -0.3f, 1, half},
        {"box, end just inside", ground(BOX), raised, -0.102f, 1, half},
        {"box, end all but on the face", ground(BOX), raised, -0.098f, 1, half},
        {"box, across an edge", boxEdge, level, -0.02f, 1, half},
        {"box, clear", ground(BOX), level, 0.03f, 0, half},
        {"polyhedron, flat", ground(POLYHEDRON), level, 0.01f, 2, half},
        {"polyhedron, sunk", ground(POLYHEDRON), level, -0.05f, 2, half},
        {"polyhedron, end inside", ground(POLYHEDRON), raised, -0.3f, 1, half},
        {"polyhedron, across an edge", polyhedronEdge, level, 0.015f, 1, half},
        {"polyhedron, clear", ground(POLYHEDRON), level, 0.03f, 0, half},
        {"mesh, one end", ground(MESH), raised, -0.02f, 1, 0},
        {"mesh, clear", ground(MESH), raised, 0.03f, 0, 0},
        {"field detector", fieldDetector, level, 0.01f, 2, half},
        {"field detector, end below", fieldDetector, raised, -0.3f, 1, half},
        {"generic detector, near", genericDetector, level, 0.01f, 0, 0},
        {"generic detector, sunk", genericDetector, level, -0.02f, 2, 0},
        {"generic detector, end below", genericDetector, raised, -0.3f, 1, 0},
    };
    // A skewed and shifted frame for shape and limb together reveals any detector that mixes up
    // local and world coordinates. The checks turn the rows back into this frame, where up is y
    // again.
    Frame const frame(Matrix().rotate(Vector(0.3f, -0.8f, 0.5f)), Point(3, -2, 1));
    auto const measure = [&](Arena& arena, AddShape const& addShape, Point const& from, Point const& to) {
        addShape(arena, frame);
        arena.addLimb(frame.transformToParent(from), frame.transformToParent(to));
        return stepAndGetContacts(arena);
    };

    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        WeightlessArena arena;
        float const y = radius + c.gap;
        Contacts const rows = measure(arena, c.addShape, {-0.4f, y, 0}, {0.5f, y + c.tipRise, 0});

        EXPECT_EQ(rows.size(), c.rowCount);
        for (RBContactConstraint const* row : rows) {
            EXPECT_NEAR(row->getConstraintError(), c.gap - c.errorOffset, 1e-3f);
            // The normal points out of the shape towards the limb, even when the limb's end is
            // deep inside.
            EXPECT_TRUE(isNear(frame.transformToLocal(row->getAxis1()), Vector(0, 1, 0), 2e-3f));
            // Detectors may place the point anywhere between the two surfaces. With a gap of -0.3
            // that accepts y from -0.3 to 0, give or take a thousandth.
            EXPECT_NEAR(frame.transformToLocal(row->getPoint()).getY(), c.gap / 2, std::fabs(c.gap) / 2 + 1e-3f);
            // The rigid shape is always the first side and has an element; the character's side
            // has none, which is how others tell that its geometry data is a capsule.
            EXPECT_EQ(row->getElement1(), getElement(row->getBody1()));
            EXPECT_EQ(row->getElement2(), nullptr);
            EXPECT_NEAR(row->getStaticFriction(), 0.95f * arena.material->getNominalStaticFriction(), exact);
        }
    }

    WeightlessArena arena;
    Contacts const rows = measure(arena, shortEdge, {-0.4f, radius, 0}, {0.5f, radius, 0});
    // The limb just touches, so the deepest row must show a gap of 0 less half the margin. An edge
    // this short can look parallel to anything if its length is not allowed for, which would give
    // a wrong normal or depth.
    EXPECT_NEAR(getLeastError(rows), -half, exact) << "a short edge is not parallel to the limb that crosses it";
}

TEST(CharacterShapes, CapsulesWithoutAMaterialTouchWithTheCharactersDefault)
{
    // The values expected of a capsule without its own material; each is multiplied with that of
    // the surface it touches.
    RBMaterial const characterDefault(0.95f, 0.9f, 0.05f);
    // Each puts something under the limb and gives the material of its surface.
    using AddShape = std::function<RBMaterial const*(Arena&)>;
    auto const ground = [](Ground kind) -> AddShape {
        // The comma operator adds the ground first and then yields the arena's material.
        return [kind](Arena& arena) { return arena.addGround(kind), arena.material; };
    };
    std::pair<char const*, AddShape> const shapes[] = {
        {"sphere", [](Arena& arena) { return arena.addPebble({}), arena.material; }},
        {"capsule", [](Arena& arena) { return arena.addLog({}), arena.material; }},
        {"box", ground(BOX)},
        {"polyhedron", ground(POLYHEDRON)},
        {"mesh", ground(MESH)},
        {"custom mesh", ground(CUSTOM_MESH)},
        {"height field", ground(HEIGHT_FIELD)},
        {"another character",
         [&](Arena& arena) {
             // The other limb lies along z with its top at y = 0, level with the other shapes. It
             // keeps its own material, so static friction comes to 0.95 * 0.95.
             return arena.addLimb({0, -radius, -1}, {0, -radius, 1}), &characterDefault;
         }},
    };
    // The character's element has lost its material, or a bare element holds the capsule.
    for (bool const isBareElement : {false, true}) {
        for (auto const& [name, addShape] : shapes) {
            SCOPED_TRACE(testing::Message() << name << (isBareElement ? ", bare element" : ", no material"));
            WeightlessArena arena;
            RBMaterial const& surface = *addShape(arena);
            // Sunk by 0.01, so that rows are certain whether or not a detector looks ahead by the
            // margin.
            Character* const limb = arena.addLimb({-0.4f, radius - 0.01f, 0}, {0.5f, radius - 0.01f, 0});
            if (isBareElement) {
                CharacterElement* const own = getCapsules(limb);
                limb->removeElement(own);
                // Once removed, the element belongs to the test, which has to delete it.
                delete own;
                auto* const bare = new CharacterElement;
                bare->insertGeometry(limb->getBone("root"), limb->getBone("tip"), radius, 1);
                limb->insertElement(bare);
            } else {
                limb->setMaterial(nullptr);
            }

            Contacts const rows = stepAndGetContacts(arena);

            ASSERT_FALSE(rows.empty());
            for (RBContactConstraint const* row : rows) {
                EXPECT_NEAR(row->getStaticFriction(), 0.95f * surface.getNominalStaticFriction(), exact);
                EXPECT_NEAR(row->getDynamicFriction(), 0.9f * surface.getNominalDynamicFriction(), exact);
                EXPECT_NEAR(row->getRestitution(), 0.05f * surface.getNominalRestitution(), exact);
            }
        }
    }
}

TEST(CharacterShapes, ALimbComesToRestOnEveryGroundSleepsAndWakesWhenThatGoes)
{
    for (Ground const ground : allGrounds) {
        // The first start drops the limb at a slant, its root 0.5 and its tip 0.8 above the
        // ground; the second begins 0.02 deep, so it has to be pushed out before it can rest.
        for (auto const& [rootGap, tipGap] : {std::pair(0.5f, 0.8f), {-0.02f, -0.02f}}) {
            SCOPED_TRACE(testing::Message() << ground << " " << rootGap);
            Arena arena;
            RigidBody* const floor = arena.addGround(ground);
            Character* const limb = arena.addLimb({-0.3f, radius + rootGap, 0.2f}, {0.4f, radius + tipGap, 0.6f});

            arena.run(3);
            EXPECT_NEAR(placeOf(limb, "root").getY(), radius, margin);
            EXPECT_NEAR(placeOf(limb, "tip").getY(), radius, margin);
            EXPECT_FALSE(limb->isActive());

            // The limb is asleep here. Unless losing its support wakes it, it stays in the air at
            // about `radius` and the check below fails.
            arena.destroyBody(floor);
            arena.run(0.5f);
            EXPECT_LT(lowestBone(limb), -0.5f);
        }
    }
}

// Nothing drives a limb that rolls on level ground, so it never turns faster than it was set turning about its axis.
// Its inertia is the same about every axis, so its energy alone bounds how fast it turns. Rows pinned to a rolling
// capsule would trail behind its axis, and the ground's push there would spin it faster.
TEST(CharacterShapes, ALimbSetRollingOnLevelGroundNeverRollsFaster)
{
    Point const root(-0.3f, radius, 0.2f);
    Point const tip(0.4f, radius, 0.6f);
    for (float const spin : {0.5f, 4.0f}) {
        for (Ground const ground : allGrounds) {
            SCOPED_TRACE(testing::Message() << ground << " " << spin);
            Arena arena;
            // Asleep, it would stop rolling before any gain showed.
            arena.module->setDeactivationThreshold(-1);
            arena.addGround(ground);
            Character* const limb = arena.addLimb(root, tip);
            // Lets the limb settle on its contacts first, so that no landing impulse is mistaken
            // for a gain in spin.
            arena.run(1);
            RigidBody* const body = limb->getRootBone()->getRigidBody();
            body->setAngularVelocity((tip - root).normalize() * spin, true);

            float fastest = 0;
            for (int step = 0; step < 180; ++step) {
                arena.step();
                // This is the whole angular speed, not just the part about the axis, so a push
                // that tips or turns the limb counts as well.
                fastest = std::max(fastest, body->getAngularVelocity().getLength());
            }

            // Two per cent is left for numerical noise: a spin of 4 may reach 4.08.
            EXPECT_LT(fastest, 1.02f * spin);
        }
    }
}

TEST(CharacterShapes, AFastLimbIsCaughtBeforeItPassesThrough)
{
    for (Ground const ground : allGrounds) {
        SCOPED_TRACE(ground);
        WeightlessArena arena;
        arena.addGround(ground);
        // The limb stands upright and falls along its own axis, so only its small lower end meets
        // the ground.
        Character* const limb = arena.addLimb({0.3f, 2.25f, 0.2f}, {0.3f, 2.75f, 0.2f});
        limb->getRootBone()->getRigidBody()->setVelocity(0, -30, 0, true);

        for (int step = 0; step < 10; ++step) {
            arena.step();
            // Checked after every step, so going under and being pushed back out later fails too.
            EXPECT_GT(lowestBone(limb), radius - margin);
        }
    }
}

// A limb that falls end-on onto a box or a sphere is stopped where its end touches, as a rigid capsule is, not a step
// early in the air above it, from where it would sink at no more than the margin in each step.
TEST(CharacterShapes, ALimbFallingEndOnStopsWhereItTouches)
{
    for (bool const isBox : {true, false}) {
        for (float const speed : {10.0f, 20.0f}) {
            SCOPED_TRACE(testing::Message() << (isBox ? "box" : "sphere") << " at " << speed);
            Arena arena;
            if (isBox)
                arena.addBox(at(0, -1, 0), {12, 2, 12}, 0);
            else
                arena.addSphere(at(0, -50, 0), 50, 0);
            Character* const limb = arena.addLimb({0, 1.97f, 0}, {0, 2.47f, 0});
            limb->getRootBone()->getRigidBody()->setVelocity(0, -speed, 0, true);

            for (int step = 0; step < 60; ++step) {
                arena.step();
                // Losing half its speed marks the step of the impact: at 10 that is the first step
                // slower than 5. By then the lower end must be within the margin of touching,
                // which a limb halted early in the air is not.
                if (limb->getRootBone()->getRigidBody()->getVelocity().getY() > -speed / 2) {
                    EXPECT_LT(lowestBone(limb), radius + margin) << "step " << step;
                    break;
                }
            }
        }
    }
}

TEST(CharacterShapes, AnAnimatedLimbDragsWhatItTouches)
{
    for (Ground const ground : allGrounds) {
        SCOPED_TRACE(ground);
        WeightlessArena arena;
        arena.addGround(ground);
        Character* const leg = arena.addChain({{0, 1, 0}, {0.3f, 0.5f, 0.2f}, {0.3f, radius, 0.2f}});
        Bone* const knee = leg->getBone("1");
        knee->setType(Bone::ANIMATED);
        knee->setAnimationStrength(1);
        // The target is relative to the root, where the knee rests at (0.3, -0.5, 0.2). Moving it
        // by 0.6 * timeStep within one step is a speed of 0.6 along x, and the row must report
        // that although the animated shin has no body that moves so.
        knee->setAnimationTarget(at(0.3f + 0.6f * timeStep, -0.5f, 0.2f));
        arena.step();

        Contacts const rows = stepAndGetContacts(arena);

        ASSERT_FALSE(rows.empty());
        // The minus sign comes from the row's direction, since the character is its second side.
        EXPECT_TRUE(isNear(rows[0]->getRelativeSurfaceVelocity(), Vector(-0.6f, 0, 0), 0.02f));
    }
}

TEST(CharacterShapes, ASleepingLimbKeepsItsRowsUnlessTheModuleFlushes)
{
    for (bool const flushes : {false, true}) {
        Arena arena;
        arena.module->setDeactivationFlushing(flushes);
        RigidBody const* const box = arena.addGround(BOX);
        // The mesh is 20 away, beyond the edge of the box at x = 6, so each ground has just one
        // limb and its first interaction is the one wanted.
        RigidBody const* const mesh = arena.addGround(MESH, at(20, 0, 0));
        arena.addLimb({0, radius, 0}, {1, radius, 0});
        arena.addLimb({20, radius, 0}, {21, radius, 0});
        arena.run(2);

        ElementInteraction const* const onBox = getElement(box)->getVolatileInteractions()->getElement(0);
        ElementInteraction const* const onMesh = getElement(mesh)->getVolatileInteractions()->getElement(0);
        // Both interactions have to be asleep before the rows mean anything, as flushing happens
        // on deactivation.
        ASSERT_FALSE(onBox->isActive() || onMesh->isActive());
        EXPECT_EQ(static_cast<CharacterRBCollisionDetector const*>(onBox)->getContactConstraints().isEmpty(), flushes);
        EXPECT_EQ(
            static_cast<CharacterRBCustomTriangleMeshDetector const*>(onMesh)->GetTriangleContactManagers().isEmpty(),
            flushes);
    }
}

TEST(CharacterShapes, ACopyOfAMeshDetectorLeavesTheOriginalItsManagers)
{
    Arena arena;
    RigidBody const* const mesh = arena.addGround(MESH);
    arena.addLimb({0, radius, 0}, {1, radius, 0});
    arena.step();
    auto const& original = *static_cast<CharacterRBCustomTriangleMeshDetector const*>(
        getElement(mesh)->getVolatileInteractions()->getElement(0));

    // The managers belong to the detector that made them. A copy that took the pointers would
    // share them with the original, so both construction and assignment must start empty.
    CharacterRBCustomTriangleMeshDetector copy(original);
    EXPECT_TRUE(copy.GetTriangleContactManagers().isEmpty());
    copy = original;
    EXPECT_TRUE(copy.GetTriangleContactManagers().isEmpty());
    EXPECT_EQ(original.GetTriangleContactManagers().getCardinality(), 1u);
}

TEST(CharacterShapes, NothingCollidesWithoutTwoBodiesAndAShape)
{
    WeightlessArena arena;
    // All grounds and shapes overlap at the origin together with the two bodiless limbs, which
    // covers each kind of pair at once.
    for (Ground const ground : allGrounds)
        arena.addGround(ground);
    arena.addSphere(at(0, 0, 0), 0.5f, 0);
    arena.addCapsule(at(0, 0, 0), 0.5f, 0.25f, 0);
    for (float const z : {0.0f, 0.1f}) {
        // Without a mass the root is not simulated, so the character has no rigid body for a
        // contact to act on. The two are 0.1 apart with radii of 0.1, so they overlap each other
        // as well.
        auto* const root = new Bone("root", at(0, 0.05f, z), nullptr);
        auto* const tip = new Bone("tip", at(1, 0, 0), root);
        auto* const bodiless = new Character(root);
        bodiless->insertGeometry(root, tip, radius, 1);
        arena.insertCharacter(bodiless);
    }

    // A polyhedron with no vertices has no surface to touch, though its element still meets the
    // limb.
    arena.addStatic<RBConvexPolyhedronElement>(arena.make<RBConvexPolyhedronGeometry>(), at(20, 0, 0));
    Character* const limb = arena.addLimb({20, 0.05f, 0}, {21, 0.05f, 0});
    auto* const ownShape = new RBSphereElement(arena.make<RBSphereGeometry>(0.2f), arena.material, at(0, 0.2f, 0));
    // The sphere is carried by the limb's own body and overlaps its capsule. Interactions are not
    // blocked, so it is the shared body that must rule the contact out.
    limb->getRootBone()->insertRBElement(ownShape, /*blockInteractions*/ false);

    for (int step = 0; step < 3; ++step)
        EXPECT_TRUE(stepAndGetContacts(arena).empty());
}

TEST(CharacterShapesSlow, AHumanoidCollapsesOnEveryGroundAndSleeps)
{
    for (Ground const ground : allGrounds) {
        SCOPED_TRACE(ground);
        Arena arena;
        arena.addGround(ground);
        Character* const figure = arena.addHumanoid({0.1f, 0.5f, 0.2f});
        figure->rotate(Vector(0.3f, 0.2f, 0.1f));
        figure->setInternalCollisions(true);

        arena.run(10);

        for (CharacterGeometry const* capsule : *getCapsules(figure)->getGeometries())
            EXPECT_GT(std::min(capsule->getEnd1().getY(), capsule->getEnd2().getY()), capsule->getRadius() - margin);
        // Shows that the figure really fell down and did not just sleep where it stood.
        EXPECT_LT(placeOf(figure, "head").getY(), 1);
        EXPECT_FALSE(figure->isActive());
    }
}

// Meshes

TEST(CharacterMesh, ALimbThroughTheSurfaceIsPushedBackTowardsItsParent)
{
    for (float const side : {1.0f, -1.0f}) {
        WeightlessArena arena;
        arena.addGround(MESH);
        // The shin crosses the surface and ends 0.05 beyond it, and the foot lies wholly beyond.
        // Taken by itself the foot would be pushed further out on the wrong side, so only the shin
        // may make a row, towards the side its parent is on.
        Character* const leg = arena.addChain(
            {{0.2f, side, 0.3f}, {0.2f, 0.4f * side, 0.3f}, {0.2f, -0.05f * side, 0.3f}, {0.6f, -0.08f * side, 0.3f}});

        Contacts const rows = stepAndGetContacts(arena);

        ASSERT_EQ(rows.size(), 1u) << "the foot, beyond the surface, must not hold the leg there";
        EXPECT_EQ(rows[0]->getBody2(), leg->getBone("1")->getRigidBody());
        EXPECT_TRUE(isNear(rows[0]->getAxis1(), Vector(0, side, 0), exact));
        // The depth runs from the far end of the axis, 0.05 beyond the surface, to the capsule's
        // own surface: -0.15 in all, with no half margin for meshes.
        EXPECT_NEAR(rows[0]->getConstraintError(), -0.05f - radius, exact);
    }
}

TEST(CharacterMesh, NeitherATeleportNorASwingSkipsATriangleThatWasFarOff)
{
    enum Move { PUT_LIMB, PUT_MESH, SWING };
    for (Move const move : {PUT_LIMB, PUT_MESH, SWING}) {
        SCOPED_TRACE(move);
        WeightlessArena arena;
        // The slope's box holds the limb throughout, so the triangle stays in the manager.
        MeshData slope;
        // The triangle lies in the plane y = x. From the limb's axis at (0, 1) that is 1 / sqrt(2)
        // = 0.707 away, so 0.607 is left between the surfaces.
        slope.addTriangle({-4, -4, -4}, {-4, -4, 4}, {4, 4, 0});
        RigidBody* const mesh = arena.addStatic<RBTriangleMeshElement>(arena.make<Mesh>(slope));
        Character* const limb = arena.addLimb({0, 1, -1.2f}, {0, 1, 1.2f});
        arena.step(2);

        if (move == SWING) {
            // That is 0.2 radians a step, 0.8 after four. Turning about its middle, the limb
            // lowers one end by 1.2 * sin(0.8), about 0.86, which the distance measured at the
            // start does not foretell for a body whose centre stays put.
            limb->getRootBone()->getRigidBody()->setAngularVelocity(0.2f / timeStep, 0, 0, true);
            arena.step(4);
        } else {
            // A drop of 0.9 leaves the axis 0.1 over the line y = x, 0.071 from the plane and thus
            // within the radius. Raising the mesh by as much gives the same relative pose, but
            // then it is the mesh that has moved.
            Vector const drop(0, -0.9f, 0);
            move == PUT_MESH ? mesh->translate(-drop) : limb->translate(drop);
        }

        EXPECT_FALSE(stepAndGetContacts(arena).empty());
    }
}

TEST(CharacterMesh, ContactsGoWithTheCapsuleThatMadeThem)
{
    // Each change takes away or lifts the shin that touches the mesh: by removing it, thinning it,
    // shortening it, raising its parent bone, or swapping capsules about.
    std::function<void(Character*)> const changes[] = {
        [](Character* leg) { leg->removeGeometry("1", "2"); },
        [](Character* leg) { capsuleOf(leg, 1)->setRadius(radius / 2); },
        [](Character* leg) { leg->getBone("2")->setFrame(at(0, -0.2f, 0)); },
        [](Character* leg) {
            // With bone "1" animated and 0.2 below the root at y = 1, bone "2" hangs 0.4 under it
            // at y = 0.4, clear of the ground.
            leg->getBone("1")->setType(Bone::ANIMATED);
            leg->getBone("1")->setFrame(at(0, -0.2f, 0));
            leg->reshape();
        },
        [](Character* leg) {
            // Inserting before removing keeps the number of capsules from showing that the one in
            // contact has gone.
            leg->insertGeometry("0", "1", radius, 1);
            leg->removeGeometry("1", "2");
        },
    };
    for (auto const& change : changes) {
        SCOPED_TRACE(&change - changes);
        WeightlessArena arena;
        arena.addGround(MESH);
        // Roomy bounds keep the pair alive.
        arena.engine.setBoundsEnlargementFactor(3);
        Character* const leg = arena.addChain({{0.2f, 1, 0.3f}, {0.2f, 0.5f, 0.3f}, {0.2f, radius, 0.3f}});
        arena.step(2);
        ASSERT_FALSE(getContacts(arena).empty());

        change(leg);

        EXPECT_TRUE(stepAndGetContacts(arena).empty());
    }
}

// Lifetimes

/// Chains that fall on one another and on every kind of ground, while anything may happen to them.
class Mayhem : public Arena {
public:
    // The seed settles every choice made from here on, so a failing seed can be run again. The
    // handlers are members and exist before this body registers them.
    explicit Mayhem(unsigned int seed) : random(seed)
    {
        module->setDeactivationFlushing(random.chance(0.3f));
        module->setContactEventHandler(&contactHandler);
        module->setConstraintEventHandler(&solveHandler);
        add<SensorModule>();
        add<SphereSensor>(0.3f, at(0, 0.4f, 0))->setSensorEventHandler(&sensorHandler);
        for (int count = 0; count < 2; ++count) {
            grounds.push_back(addGround(allGrounds[random.below(5)]));
            figures.push_back(addFigure());
        }
    }

    ~Mayhem()
    {
        // Teardown can raise events too. Setting the flag first keeps the handlers from changing
        // the world while it is being destroyed.
        isMeddling = true;
        // A figure may have been left outside the engine, where destroyAll would not reach it, so
        // each is put back to be destroyed with the rest. This has to happen here, while the
        // handlers and lists still exist, not in the base class's destructor.
        for (Character* figure : figures)
            reinsert(figure);
        engine.destroyAll();
    }

    void meddle(float chance)
    {
        // A change can raise events whose handlers call this again. The flag stops such nested
        // changes, so the bone and figure picked below cannot be deleted halfway through.
        if (isMeddling || !random.chance(chance))
            return;
        isMeddling = true;
        makeAnyChange();
        isMeddling = false;
    }

private:
    void makeAnyChange()
    {
        // References to the slots, so that a figure or ground that is replaced below takes the
        // place of the deleted one and no stale pointer stays in the lists.
        Character*& figure = figures[random.below(2)];
        RigidBody*& ground = grounds[random.below(2)];
        Bone* const bone = figure->getBone(random.below(figure->getBoneCount()));
        // Drawn independently of `bone`, so the two may be the same bone or parent and child; the
        // changes that take both get such pairs as well.
        Bone* const other = figure->getBone(random.below(figure->getBoneCount()));
        switch (random.below(11)) {
        case 0:
        case 1:
            return bone->setType(bone->getType() == Bone::ANIMATED ? Bone::SIMULATED : Bone::ANIMATED);
        case 2:
            return bone->changeParent(other);
        case 3:
            // The root is spared, as the character needs one, and so is a bone with children,
            // which would lose their parent.
            if (bone->getParent() && bone->getChildBoneCount() == 0)
                delete bone;
            return;
        case 4:
            return figure->removeBoneGeometries(bone);
        case 5:
            return replaceExtraElement(figure, bone, other);
        case 6:
            return bone->insertRBElement(new RBSphereElement(ball, material), random.chance(0.5f));
        case 7:
            engine.remove(figure);
            // One time in five the figure stays out, so later changes also act on a character
            // outside the engine.
            return random.chance(0.8f) ? reinsert(figure) : void();
        case 8:
            engine.remove(figure);
            delete figure;
            figure = addFigure();
            return;
        case 9:
            destroyBody(ground);
            ground = addGround(allGrounds[random.below(5)]);
            return;
        default:
            return figure->requestDeactivation();
        }
    }

    Character* addFigure()
    {
        std::vector<Point> points;
        // Six points in a space of 1 by 0.25 by 1 leave the capsules of radius 0.1 crowded, so
        // they collide with one another from the start.
        for (int count = 0; count < 6; ++count)
            points.emplace_back(random.uniform(-0.5f, 0.5f), random.uniform(0.05f, 0.3f), random.uniform(-0.5f, 0.5f));
        Character* const figure = addChain(points);
        figure->setInternalCollisions(true);
        return figure;
    }

    void reinsert(Character* figure)
    {
        if (!figure->isInsertedIntoEngine())
            engine.insert(figure);
    }

    void replaceExtraElement(Character* figure, Bone* bone1, Bone* bone2)
    {
        // The first element is the one addChain filled; whatever follows it is the extra from an
        // earlier call. Replacing it keeps the figure at two elements at most.
        if (Element* const old = getCapsules(figure)->getNext()) {
            figure->removeElement(old);
            delete old;
        }
        auto* const extra = new CharacterElement;
        extra->insertGeometry(bone1, bone2, radius, 1);
        figure->insertElement(extra);
    }

    /// Reads all that the event names, so that the sanitizers see what has been freed.
    void inspect(RBContactEvent const& event)
    {
        EXPECT_NE(event.getBody1(), event.getBody2());
        EXPECT_FALSE(event.getRelativeVelocityAfter().IsNan());
        // A side with an element is a rigid shape and its data is not a capsule, so it is replaced
        // by 0. On the other side the data must point to a live capsule, and every capsule made
        // here has exactly this radius.
        for (std::intptr_t const data :
             {event.getElement1() ? 0 : event.getGeometryData1(), event.getElement2() ? 0 : event.getGeometryData2()})
            EXPECT_TRUE(data == 0 || asCapsule(data)->getRadius() == radius);
    }

    Random random;
    bool isMeddling = false;
    RBSphereGeometry* ball = make<RBSphereGeometry>(0.15f);
    std::vector<Character*> figures;
    std::vector<RigidBody*> grounds;
    Handler<RBContactEvent> contactHandler{[this](RBContactEvent& event) {
        // Inspection has to come first, because the change may delete the very bodies and capsules
        // the event names.
        inspect(event);
        meddle(0.02f);
    }};
    // Changes here fall in the middle of solving, when rows are already in use.
    Handler<RBSolveConstraintsEvent> solveHandler{[this](RBSolveConstraintsEvent&) { meddle(0.2f); }};
    /// Called in the commit and among the interactions.
    Handler<Event> sensorHandler{[this](Event&) { meddle(0.8f); }};
};

TEST(CharacterCollisionSlow, AnyChangeBetweenStepsOrFromAHandlerLeavesNothingDangling)
{
    for (unsigned int seed = 0; seed < 100; ++seed) {
        SCOPED_TRACE(seed);
        Mayhem mayhem(seed);
        for (int step = 0; step < 40; ++step) {
            mayhem.step();
            // Changes between steps need no event, so they also reach a world in which nothing
            // touches.
            mayhem.meddle(0.3f);
        }
    }
}

TEST(CharacterCollision, PairsOutliveNeitherModuleAndReturnWithIt)
{
    for (auto const& [ground, replacesRigidBodyModule] :
         {std::pair(MESH, true), std::pair(MESH, false), std::pair(CUSTOM_MESH, true), std::pair(HEIGHT_FIELD, true)}) {
        SCOPED_TRACE(ground);
        Arena arena;
        arena.module->setDeactivationThreshold(-1);
        arena.addGround(BOX);
        arena.addGround(ground);
        arena.addLimb({-1, radius, 0}, {1, radius, 0});
        Character* const upper = arena.addChain(loopWithGap(0));
        upper->setInternalCollisions(true);
        // The loop's first link comes to lie at the limb's height, 0.15 beside it. With radii of
        // 0.1 the two overlap by 0.05, so there are pairs between characters as well as within one
        // and with both grounds.
        upper->translate(Vector(0, radius, -0.15f));
        arena.step(5);

        if (replacesRigidBodyModule) {
            arena.engine.destroy(arena.module);
            // The arena's pointer has to follow the new module, as the old one has just been
            // destroyed.
            arena.module = arena.add<RigidBodyModule>(new SorvanicSolver);
        } else {
            arena.engine.destroy(arena.characters);
            arena.add<CharacterModule>();
        }
        arena.run(0.5f);

        // Had the pairs not come back with the new module, the figure would have fallen through
        // the ground within this half second.
        EXPECT_GT(lowestBone(upper), 0);
    }
}

} // namespace
