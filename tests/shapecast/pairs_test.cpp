// What each kind of cast finds on each kind of target.
#include "shapecast/cast_world.h"
#include "support/characters.h"
#include "support/shape_oracles.h"

#include <limits>

using namespace tvk;
using namespace test;

namespace {

// Casts start 4 before the point they aim at, so a sweep of 6 ends 2 beyond it and runs through
// the target's neighbourhood from outside to outside.
constexpr float sweepLength = 6;

/// The solid that `makeCastElement` makes, as the oracles know it.
std::unique_ptr<RBGeometry> makeLikeness(ElementType castType)
{
    // A point counts as a sphere of radius 0, which gives both round casts the same kind of
    // likeness.
    if (castType == POINT_CAST_ELEMENT || castType == SPHERE_CAST_ELEMENT)
        return std::make_unique<RBSphereGeometry>(castType == POINT_CAST_ELEMENT ? 0.0f : 0.5f);
    // The cast element takes the full height of 0.6, while the geometry takes half the axis as a
    // vector. So 0.6 becomes 0.3 here, and 0.3 + 0.2 gives the same reach of 0.5 along x.
    if (castType == CAPSULE_CAST_ELEMENT)
        return std::make_unique<RBCapsuleGeometry>(Vector(0.3f, 0, 0), 0.2f);
    // Keep these sizes in step with `makeCastElement`: a difference would show up as a failure of
    // the cast, not of the test's own setup.
    return std::make_unique<RBBoxGeometry>(1.0f, 0.4f, 0.7f);
}

/// One convex piece of a target, in world coordinates.
struct Solid {
    // Not owned. It points at the body's geometry or at a local of the test, and has to stay alive
    // until `checkCasts` returns.
    RBGeometry const* shape = nullptr;
    Frame frame;
};

// The defaults serve the convex targets and the characters. The mesh test passes a larger lateness
// of 0.011.
struct Tolerances {
    /// How far past the first touch a cast may stop, and how wide a gap it may leave.
    float lateness = 1e-3f;
    // This also limits how far the reported contact point may lie from the target's surface and
    // from the swept shape's.
    float gap = 0.02f;
};

/// Aims casts at the neighbourhood of a solid that `place` has just put somewhere, and compares with a search.
void checkCasts(CastWorld& world, ElementType castType, std::function<Solid(Random&)> const& place,
                Tolerances const& tolerances = {})
{
    SCOPED_TRACE(testing::Message() << "cast " << castType);
    // Seeding with the cast type gives a failing shot the same number and the same geometry on the
    // next run.
    Random random(castType);
    std::unique_ptr<RBGeometry> const likeness = makeLikeness(castType);
    // The element sits at a random offset and turn inside the cast, so the distances below have to
    // start from the element's global frame and not from the cast's.
    ShapeCastElement* const element = makeCastElement(castType, randomFrame(random, 0.2f));
    auto* const cast = world.add<ShapeCast>(Frame(), alongX, sweepLength, ShapeCast::NEAREST_CONTACT);
    cast->insertElement(element);
    bool const isRay = castType == POINT_CAST_ELEMENT;
    // The search is far cheaper for a shape that is a point with a radius.
    bool const isRound = isRay || castType == SPHERE_CAST_ELEMENT;

    // These count the shots with a clear outcome. Near grazes go into neither.
    int hitCount = 0, missCount = 0;
    for (int shot = 0; shot < (isRound ? 150 : 20); ++shot) {
        SCOPED_TRACE(shot);
        // The target has to be placed first, because the aim is taken from where it now stands.
        Solid const solid = place(random);
        Direction const direction = randomDirection(random);
        // A ray has no width to hit with, so it is aimed closer to the target's origin than a
        // solid, to keep enough hits among the shots.
        Point const aim = solid.frame.getOrigin() + randomVector(random, isRay ? 0.8f : 1.3f);
        // The cast's random rotation must not bend the sweep: the direction is given in world
        // coordinates, and `frameAt` moves the element along that same vector.
        cast->setFrame({randomRotation(random), aim - direction.scale(4)});
        cast->setDirection(direction);
        // The step casts as a simulation rounds, and the host as it does itself.
        Handler<Event> handler([](Event&) {});
        // A cast with a handler is carried out during the step. The handler itself does nothing,
        // as the result is read from the cast afterwards.
        cast->setShapeCastEventHandler(&handler);
        world.step();
        // The handler is local to this shot, so it is detached before it goes out of scope and
        // leaves the cast with a dangling pointer.
        cast->setShapeCastEventHandler(nullptr);
        // Even shots keep the result of the step, odd ones replace it with that of a forced cast,
        // and both face the same checks.
        if (shot % 2)
            cast->forceUpdate(ShapeCast::CAST_ALL);

        auto const frameAt = [&](float length) {
            Frame frame = element->getGlobalFrame();
            frame.translate(direction.scale(length));
            return frame;
        };
        // Gives the distance between the swept shape and the target after the given length,
        // negative where they overlap. For a sphere it is the distance of its centre less the
        // radius: a centre 0.7 from the surface leaves a gap of 0.2.
        auto const gapAt = [&](float length) {
            if (isRound)
                return signedDistance(*solid.shape, solid.frame, frameAt(length).getOrigin()) - (isRay ? 0 : 0.5f);
            return gapBetween(*likeness, frameAt(length), *solid.shape, solid.frame);
        };
        // The search works on a fraction of the sweep, so `passage.entry` has to be multiplied by
        // the sweep's length: an entry at 0.5 means a touch at length 3.
        Passage const passage = findPassage([&](float t) { return gapAt(t * sweepLength); });

        // Only clear outcomes are judged. A solid that passes at a clearance of 0.01, or dips in
        // by less than 0.0001, may be reported either way, since rounding and the cast's own
        // tolerance decide it.
        if (passage.clearance > (isRay ? 1e-3f : 0.03f)) {
            ++missCount;
            EXPECT_FALSE(cast->hasContact()) << "clear by " << passage.clearance;
        } else if (passage.entry && passage.clearance < -1e-4f) {
            ++hitCount;
            ASSERT_TRUE(cast->hasContact());
            float const length = cast->getLength();
            // The length is bounded from above here. A solid may stop a little before the first
            // touch, and how early is judged by the gap that is left rather than by the length,
            // because on a grazing path a tiny gap can span a long stretch of the sweep.
            EXPECT_LE(length, *passage.entry * sweepLength + tolerances.lateness);
            // A ray has no such leeway, and its length has to match the search in both directions.
            if (isRay)
                EXPECT_NEAR(length, *passage.entry * sweepLength, 1e-3f);
            else
                EXPECT_LE(gapAt(length), tolerances.gap);
            // The contact point has to lie on both surfaces at once: on the target's, and on that
            // of the shape moved to where the cast stopped.
            EXPECT_NEAR(signedDistance(*solid.shape, solid.frame, cast->getPoint()), 0, tolerances.gap);
            EXPECT_NEAR(signedDistance(*likeness, frameAt(length), cast->getPoint()), 0, tolerances.gap);
            // One unit along a normal that stands straight out of a convex solid adds 1 to the
            // distance. The bound of 0.9 leaves room for some slant.
            EXPECT_GT(signedDistance(*solid.shape, solid.frame, cast->getPoint() + cast->getNormal().scale(1)), 0.9f);
            EXPECT_EQ(cast->getLocalElement(), element);
        }
    }
    // Without this, a mistake in the aiming that makes every shot a hit, or leaves all of them
    // undecided, would let the test pass with half of its checks unused.
    EXPECT_GE(std::min(hitCount, missCount), 2);
    // The world serves several cast types in turn, so the cast is taken out before the next one
    // comes.
    world.engine.destroy(cast);
}

/// A character in one piece, with a capsule between each two neighbours among `joints`.
Character* addChain(World& world, std::vector<Point> const& joints, float radius)
{
    // The module is added once per world, since the character test calls this again for each shot.
    if (!world.engine.findModule(CharacterModule::classID()))
        world.add<CharacterModule>();
    // A bone's frame is relative to its parent. The root stands at the first joint and each later
    // bone stores the step from the joint before: after (5, -2, 0), the joint (5, 2, 0) becomes
    // (0, 4, 0). `joints` must not be empty.
    std::vector<Bone*> bones = {new Bone("root", Frame(joints[0]), 1, nullptr)};
    for (std::size_t index = 1; index < joints.size(); ++index)
        bones.push_back(new Bone("", Frame(Point(joints[index] - joints[index - 1])), bones.back()));
    auto* const character = new Character(bones[0]);
    // Capsule i ends up between joints i and i + 1, so n joints give n - 1 capsules.
    // `CharacterHitsNameTheCapsule` relies on this order.
    for (std::size_t index = 1; index < joints.size(); ++index)
        character->insertGeometry(bones[index - 1], bones[index], radius, 0);
    world.engine.insert(character);
    return character;
}

// The returned function copies the two pointers, not what they point at, so body and shape have to
// outlive it.
std::function<Solid(Random&)> placing(RigidBody* body, RBGeometry const* shape)
{
    return [=](Random& random) {
        // The body is moved before its element's frame is read. In the other order the search
        // would look at the place of the previous shot.
        body->setFrame(randomFrame(random, 5));
        return Solid{shape, getElement(body)->getGlobalGeometryFrame()};
    };
}

} // namespace

TEST(CastPairsSlow, ConvexTargetsAgreeWithASearch)
{
    for (ElementType targetType : convexTypes) {
        SCOPED_TRACE(testing::Message() << "target " << targetType);
        CastWorld world;
        Random random(targetType);
        // The body serves the four cast types in turn. Where it starts does not matter, as
        // `placing` moves it before each shot.
        RigidBody* const body = addConvexTarget(world, targetType, Frame(), randomFrame(random));
        for (ElementType castType : castTypes)
            checkCasts(world, castType, placing(body, getElement(body)->getGeometry()));
    }
}

TEST(CastPairsSlow, MeshesAgreeWithTheSolidThatTheyBound)
{
    for (ElementType meshType : {TRIANGLE_MESH_ELEMENT, CUSTOM_TRIANGLE_MESH_ELEMENT}) {
        SCOPED_TRACE(testing::Message() << "target " << meshType);
        CastWorld world;
        // The mesh is the closed surface of a box given by half sizes, and `solid` is the same box
        // given by full ones: 0.6 here is 1.2 there. Casts start outside, so the first triangle
        // they meet lies where the solid begins.
        MeshData surface;
        forEachTriangle(Polyhedron(boxData(0.6f, 0.35f, 0.45f)),
                        [&](Point const& a, Point const& b, Point const& c) { surface.addTriangle(a, b, c); });
        RBBoxGeometry const solid(1.2f, 0.7f, 0.9f);
        RigidBody* const body = world.addMeshTarget(meshType, surface);
        for (ElementType castType : castTypes)
            checkCasts(world, castType, placing(body, &solid), {/*lateness*/ 0.011f, /*gap*/ 0.02f});
    }
}

TEST(CastPairsSlow, CharactersAgreeWithTheirCapsules)
{
    CastWorld world;
    RBCapsuleGeometry const solid(Vector(0, 0.5f, 0), 0.3f);
    // This outlives the loop over the cast types, so the first shot of a new type removes the last
    // character of the type before.
    Character* character = nullptr;
    for (ElementType castType : castTypes) {
        checkCasts(world, castType, [&](Random& random) {
            if (character)
                world.engine.destroy(character);
            Frame const frame = randomFrame(random, 5);
            // The vector is turned but not shifted, which puts the joints half a unit to either
            // side of the frame's origin. The chain's one capsule then coincides with `solid`.
            Vector const half = frame.transformToParent(solid.getExtent());
            character = addChain(world, {frame.getOrigin() - half, frame.getOrigin() + half}, solid.getRadius());
            return Solid{&solid, frame};
        });
    }
}

TEST(CastPairs, CharacterHitsNameTheCapsule)
{
    for (ElementType castType : castTypes) {
        SCOPED_TRACE(castType);
        CastWorld world;
        // A zigzag that crosses the x axis with capsules 0, 2 and 4, at x = 5, 3 and 7. The cast starts at the origin.
        Character* const character =
            addChain(world, {{5, -2, 0}, {5, 2, 0}, {3, 2, 0}, {3, -2, 0}, {7, -2, 0}, {7, 2, 0}}, 0.25f);
        auto const& capsules = *getCapsules(character)->getGeometries();
        ShapeCast* const cast = world.addCast(castType, Frame(), alongX, 10, ShapeCast::ALL_CONTACTS);
        // For a character, the remote data is the address of the capsule that was hit, stored as
        // an integer.
        auto const listCapsules = [&] {
            std::vector<CharacterGeometry*> listed;
            for (ShapeCast::ShapeCastContact const& contact : *cast->getAllContacts())
                listed.push_back(reinterpret_cast<CharacterGeometry*>(contact.remoteData));
            return listed;
        };
        bool const isRay = castType == POINT_CAST_ELEMENT;

        ASSERT_TRUE(world.hits(cast));
        // Capsule 2 has its axis at x = 3 and a radius of 0.25, so its surface is at 2.75. A solid
        // that reaches 0.5 ahead stops at 2.25.
        EXPECT_NEAR(cast->getLength(), isRay ? 2.75f : 2.25f, 0.012f);
        EXPECT_EQ(reinterpret_cast<CharacterGeometry*>(cast->getRemoteData()), capsules[2]);
        // Only a ray lists what lies behind a hit that it has already found.
        std::vector expected = {capsules[0], capsules[2]};
        if (isRay)
            expected.push_back(capsules[4]);
        // The list keeps the order of the capsules, not of the distances: capsule 0 at x = 5 comes
        // before the nearer capsule 2 at x = 3.
        EXPECT_EQ(listCapsules(), expected);

        // Capsule 0 would be met at 4.75 by a ray and at 4.25 by a solid, both past 4. Nothing
        // updates the cast between here and the check, so `getAllContacts` itself has to take
        // account of the new length.
        cast->setMaximumLength(4);
        EXPECT_EQ(listCapsules(), std::vector{capsules[2]});

        // The start is now inside capsule 0, whose near side is at x = 4.75. A ray reports the way
        // back to it, 4.75 - 5.1 = -0.35, and a solid stops at 0.
        cast->setFrame(at(5.1f, 0, 0));
        EXPECT_EQ(listCapsules()[0], capsules[0]);
        EXPECT_NEAR(cast->getLength(), isRay ? -0.35f : 0, 1e-4f);
    }
}

TEST(CastPairs, ARayTouchesACharacterOnlyAheadOfItsStart)
{
    CastWorld world;
    addChain(world, {{-3, 0, 0}, {0, 0, 0}, {3, 0, 0}}, 0.25f);
    // The ray runs along z at y = 0.25, which is exactly the capsule's radius, so it grazes the
    // surface at z = 0. From z = -0.125 that point lies ahead, from 0.125 it lies behind.
    for (float z : {-0.125f, 0.125f})
        EXPECT_EQ(world.hits(world.addCast(POINT_CAST_ELEMENT, at(1, 0.25f, z), Direction(0, 0, 1))), z < 0);
}

TEST(CastPairs, MeshHitsNameTheTriangleAndFollowItsWinding)
{
    for (ElementType castType : castTypes) {
        for (float side : {-1.0f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "cast " << castType << " from " << side);
            CastWorld world;
            RigidBody* const wall = world.addMeshTarget(CUSTOM_TRIANGLE_MESH_ELEMENT, wallData());
            // At y = 0.6 and z = -0.6 the cast is on the side where z < y, well inside triangle 1.
            ShapeCast* const cast = world.addCast(castType, at(3 * side, 0.6f, -0.6f), Direction(-side, 0, 0));

            ASSERT_TRUE(world.hits(cast));
            EXPECT_NEAR(cast->getLength(), castType == POINT_CAST_ELEMENT ? 3 : 2.5f, 1e-3f);
            EXPECT_NEAR(cast->getPoint().getX(), 0, 1e-6f);
            // The normal is the one that the winding gives, -x, even for a cast that comes from
            // the other side.
            EXPECT_TRUE(isNear(cast->getNormal(), {-1, 0, 0}));
            EXPECT_EQ(cast->getRemoteElement(), getElement(wall));
            // For a mesh the remote data is the triangle's index, and the extra data is what the
            // host's mesh attached to it.
            EXPECT_EQ(cast->getRemoteData(), 1);
            EXPECT_EQ(cast->getExtraRemoteData(), 1 + HostMesh::extraDataOffset);
        }
    }
}

TEST(CastPairs, AMovingCastAsksAMeshForMoreTrianglesAndLessOften)
{
    struct CountingMesh : HostMesh {
        using HostMesh::HostMesh;
        void collectTriangles(AABB const& box, Array<RBTriangle>* out, int* reserved,
                              ElementInteraction* pair) const override
        {
            // One entry per query, so the vector's size tells how often the mesh was asked, and
            // its values how large the boxes were.
            extents.push_back(box.getExtent().getLength());
            HostMesh::collectTriangles(box, out, reserved, pair);
        }
        mutable std::vector<float> extents;
    };

    // A speed that is 0, negative or NaN asks for no more than the sweep needs.
    float const notANumber = std::numeric_limits<float>::quiet_NaN();
    // The growth does not simply follow the speed: a tenth of the box's size per step widens the
    // query by a tenth, but a full size per step widens it by half.
    for (auto [sizesPerStep, growth] :
         {std::pair(0.0f, 1.0f), {-1.0f, 1.0f}, {notANumber, 1.0f}, {0.1f, 1.1f}, {1.0f, 1.5f}}) {
        SCOPED_TRACE(sizesPerStep);
        CastWorld world;
        auto* const mesh = world.make<CountingMesh>(Terrain(8, 8).toMesh());
        world.attach<RBCustomTriangleMeshElement>(world.addStaticBody(), mesh);
        ShapeCast* const cast = world.addCast(SPHERE_CAST_ELEMENT, at(0, 1, 0), Direction(0, -1, 0), 2);
        world.step();
        // The size is measured before the cast has a speed, and the speed is then chosen to cover
        // the given share of that size in one step.
        float const size = cast->getElements()->getHead()->getBounds().getExtent().getLength();
        cast->setSpeed(size * sizesPerStep / timeStep);
        world.step();

        EXPECT_TRUE(world.hits(cast));
        EXPECT_TRUE(world.hits(cast));
        // Two steps and two calls of `hits` have passed, yet the mesh was asked once: the
        // collected triangles are kept and used again.
        ASSERT_EQ(mesh->extents.size(), 1u);
        EXPECT_NEAR(mesh->extents[0], size * growth, 1e-4f);

        // Reloading the mesh has to discard the kept triangles. The sphere starts at y = 1 with
        // radius 0.5 above a surface at -0.5, so it travels 1 + 0.5 - 0.5 = 1.
        mesh->load(Terrain(8, 8, flatAt(-0.5f)).toMesh());
        EXPECT_TRUE(world.hits(cast));
        EXPECT_NEAR(cast->getLength(), 1, 1e-3f);
    }
}

TEST(CastPairs, FromInsideRaysLookBackAndSolidsStopAtOnce)
{
    CastWorld world;
    world.addBox(at(5, 0, 0), {2, 2, 2}, 0);
    for (ElementType castType : castTypes) {
        SCOPED_TRACE(castType);
        ShapeCast* const cast = world.addCast(castType, at(5.25f, 0.1f, 0));
        bool const isRay = castType == POINT_CAST_ELEMENT;
        ASSERT_TRUE(world.hits(cast));
        // The box spans x from 4 to 6. From 5.25 a ray measures back to the face at 4, which gives
        // -1.25. A solid overlaps from the start, so it has length 0 and no normal.
        EXPECT_NEAR(cast->getLength(), isRay ? -1.25f : 0, 1e-5f);
        EXPECT_EQ(cast->getNormal().isZero(), !isRay);
    }
}

TEST(CastPairs, ASolidThatStartsOnAMeshStopsThereAndASweepOfNoLengthFindsNothing)
{
    // Each shape reaches 0.5 along x, so at -0.5 it touches the wall at x = 0, and at 0.1 it straddles it.
    for (ElementType castType : {SPHERE_CAST_ELEMENT, CAPSULE_CAST_ELEMENT, BOX_CAST_ELEMENT}) {
        for (float start : {-0.5f, 0.1f}) {
            // The heading must not matter: a shape that already touches the wall is stopped even
            // when it would move away from it.
            for (float heading : {-1.0f, 1.0f}) {
                for (float length : {0.0f, 4.0f}) {
                    SCOPED_TRACE(testing::Message() << "cast " << castType << " from " << start << " heading "
                                                    << heading << " for " << length);
                    CastWorld world;
                    RigidBody* const wall = world.addMeshTarget(TRIANGLE_MESH_ELEMENT, wallData());
                    ShapeCast* const cast =
                        world.addCast(castType, at(start, 0.25f, 0.5f), Direction(heading, 0, 0), length);

                    // Only a hit nearer than the end counts, and a sweep of no length has none.
                    EXPECT_EQ(world.hits(cast), length > 0);
                    // This holds for both outcomes. A hit is at the very start, and a miss reports
                    // the full length, which is 0 when there is no hit.
                    EXPECT_EQ(cast->getLength(), 0.0f);
                    EXPECT_EQ(cast->getRemoteElement(), length > 0 ? getElement(wall) : nullptr);
                }
            }
        }
    }
}

TEST(CastPairs, NothingIsFoundBehindTheStartOrBeyondTheEnd)
{
    for (ElementType castType : castTypes) {
        for (bool isMesh : {false, true}) {
            SCOPED_TRACE(testing::Message() << "cast " << castType << ", mesh " << isMesh);
            CastWorld world;
            // The target is paired whichever way the cast looks, so the pair has to turn it down.
            world.engine.setBoundsEnlargementFactor(8);
            if (isMesh)
                world.addMeshTarget(TRIANGLE_MESH_ELEMENT, wallData(), at(2, 0, 0));
            else
                world.addSphere(at(3, 0, 0), 1, 0);
            // Wall and sphere both have their near surface at x = 2, and the solids reach 0.5
            // ahead of their origin.
            float const distance = castType == POINT_CAST_ELEMENT ? 2 : 1.5f;

            EXPECT_TRUE(world.hits(world.addCast(castType, Frame(), alongX, distance + 0.05f)));
            EXPECT_FALSE(world.hits(world.addCast(castType, Frame(), alongX, distance - 0.05f)));
            EXPECT_FALSE(world.hits(world.addCast(castType, Frame(), -alongX)));
        }
    }
}

TEST(CastPairs, AConvexCastFindsNoHitAtExactlyItsLength)
{
    // Each cast reaches 0.5 ahead of its origin, and each target's surface is 2.5 ahead of it, so a hit is at 2.
    std::pair<char const*, std::function<void(CastWorld&)>> const targets[] = {
        {"box",
         [](CastWorld& world) {
             world.addBox(at(3, 0, 0), {1, 1, 1}, 0);
         }},
        {"sphere", [](CastWorld& world) { world.addSphere(at(3, 0, 0), 0.5f, 0); }},
        {"character",
         [](CastWorld& world) {
             addChain(world, {{2.75f, 0, 0}, {3.75f, 0, 0}}, 0.25f);
         }},
    };
    // A power of two, so 2 + `hair` is exact in a float and the result does not hang on how the
    // length was rounded.
    constexpr float hair = 1.0f / 1024;
    for (ElementType castType : {SPHERE_CAST_ELEMENT, CAPSULE_CAST_ELEMENT, BOX_CAST_ELEMENT}) {
        for (auto const& [name, addTarget] : targets) {
            SCOPED_TRACE(testing::Message() << "cast " << castType << ", " << name);
            CastWorld world;
            addTarget(world);
            ShapeCast* const cast = world.addCast(castType, Frame(), alongX, 2);

            // The hit at 2 is not nearer than the end at 2, so it does not count until the cast is
            // made slightly longer.
            EXPECT_FALSE(world.hits(cast));
            cast->setMaximumLength(2 + hair);
            ASSERT_TRUE(world.hits(cast));
            EXPECT_NEAR(cast->getLength(), 2, 1e-6f);
        }
    }
}

TEST(CastPairs, FollowAPolyhedronThatIsReloadedOrEmpty)
{
    for (ElementType castType : castTypes) {
        SCOPED_TRACE(castType);
        CastWorld world;
        // The polyhedron starts without any points, and a cast must come through it without a hit.
        auto* const shape = world.make<RBConvexPolyhedronGeometry>();
        RigidBody* const body = world.addStaticBody(at(5, 0, 0));
        world.attach<RBConvexPolyhedronElement>(body, shape);
        ShapeCast* const cast = world.addCast(castType);
        EXPECT_FALSE(world.hits(cast));

        for (PolyhedronData const& data : {cubeData(), prismData(12), tetrahedronData()}) {
            data.loadInto(*shape);
            // Loading changes the shape alone. Setting the frame again, with the same value, is
            // the one call here that reaches the body after its shape has changed.
            body->setFrame(body->getFrame());
            EXPECT_TRUE(world.hits(cast));
        }
    }
}

TEST(CastPairs, ADefaultCastRunsAlongXWithoutEndWhateverTheEnlargement)
{
    Matrix const turned = Matrix().rotate(Vector(0.3f, 1.1f, -0.7f));
    // The wall's points are turned the opposite way beforehand, so the body's rotation cancels out
    // and the wall still faces -x in the world. What remains is a target whose own axes are askew
    // to the cast.
    Frame const toTurned = Frame(turned).transformToLocal(Frame());
    MeshData wall = wallData();
    for (Point& point : wall.points)
        point = toTurned.transformToParent(point);

    inBothRoundingModes([&] {
        for (float enlargement : {0.0f, 1.0f, 1.1f, 3.0f}) {
            for (float start : {-100.0f, 100.0f}) {
                for (ElementType castType : castTypes) {
                    SCOPED_TRACE(testing::Message() << enlargement << ", cast " << castType << " from " << start);
                    CastWorld world;
                    world.engine.setBoundsEnlargementFactor(enlargement);
                    // The sphere's surface and the wall both lie 3 ahead of the start, the sphere
                    // at y = 0 and the wall around y = 5.
                    world.addSphere({turned, Point(start + 4, 0, 0)}, 1, 0);
                    world.addMeshTarget(TRIANGLE_MESH_ELEMENT, wall, {turned, Point(start + 3, 5, 0)});
                    // Neither direction nor length is given, so the checks below rest on the
                    // defaults.
                    auto* const cast = world.add<ShapeCast>();
                    cast->insertElement(makeCastElement(castType));

                    for (float y : {0.0f, 5.0f}) {
                        cast->setFrame(at(start, y, 0));
                        EXPECT_TRUE(world.hits(cast));
                        cast->forceUpdate(ShapeCast::SYNCHRONIZE_AND_CAST);
                        EXPECT_NEAR(cast->getLength(), castType == POINT_CAST_ELEMENT ? 3 : 2.5f, 0.012f);
                    }
                }
            }
        }
    });
}

TEST(CastPairs, ABoxThatStartsByATrianglesCornerFindsNoHitBehindIt)
{
    // The sweep stops just short of the triangle's corner, and the triangle's point nearest to that stop lies a little
    // behind the box's start.
    CastWorld world;
    MeshData const corner{{{-2.02822327f, 0.490540683f, -0.871701538f},
                           {-1.66594851f, 0.332606315f, -0.806925117f},
                           {-1.9346286f, 0.800382435f, -0.63642162f}},
                          {0, 1, 2}};
    RigidBody* const target = world.addMeshTarget(CUSTOM_TRIANGLE_MESH_ELEMENT, corner);
    Matrix const turn(Vector(-0.8585608f, -0.505591332f, 0.0851505845f),
                      Vector(0.384969919f, -0.526008009f, 0.758362412f),
                      Vector(-0.3386316f, 0.683880746f, 0.646247386f));
    auto* const cast = world.add<ShapeCast>(Frame(turn, Point(-1.58924031f, 0.312241792f, -1.29330575f)),
                                            Direction(-0.949954867f, -0.310547888f, -0.0338491387f), 2.88274f,
                                            ShapeCast::NEAREST_CONTACT);
    cast->insertElement(new BoxShapeCastElement(Frame(), 0.203948512f, 0.658107638f, 0.696014522f));
    ASSERT_TRUE(world.hits(cast));
    EXPECT_EQ(cast->getRemoteElement(), getElement(target));
    // A length measured to that nearest point would come out below 0.
    EXPECT_GE(cast->getLength(), 0.0f);
}
