/*
 * Checks bones, characters, their capsules and the character factory against hand-computed values
 * and independent shape oracles. The tests build a bone tree by hand, with the helpers or through
 * a factory, wrap it in a character and compare bone frames with the state of the rigid bodies
 * that carry them. Bones without a simulated body of their own ride on the body of an ancestor, so
 * many expectations concern what such a bone adds to that body. After a change of pose, strength
 * or type, synchronize() brings bones, bodies and elements into line before results are read; a
 * time of 0 does so without advancing an animation.
 */
#include "character/tvk_characterjointball.h"
#include "character/tvk_characterjointhinge.h"
#include "support/characters.h"
#include "support/matchers.h"
#include "support/random_geometry.h"
#include "support/shape_oracles.h"

#include <memory>

using namespace tvk;
using namespace test;

namespace {

// The new element belongs to the caller, which hands it to a bone or factory or, like `unused` in
// the last test, holds it in a unique_ptr. The frame is relative to whatever the element gets
// attached to.
RBElement* makeBall(World& world, float radius, Frame const& frame = {})
{
    return new RBSphereElement(world.make<RBSphereGeometry>(radius), world.material, frame);
}

/// One capsule on a body of its own.
Character* makeLimb(Point const& end1, Point const& end2, float radius)
{
    // The root is not rotated, so the plain difference of the ends is the tip's local offset: ends
    // (1, 0, 0) and (1, 2, 0) give (0, 2, 0). The tip gets no mass argument and rides on the
    // root's body, which the capsule needs, since both its bones must lie along one body.
    Bone* const root = new Bone("root", Frame(end1), 1, nullptr);
    Bone* const tip = new Bone("tip", Frame(Point(end2 - end1)), root);
    auto* const character = new Character(root);
    character->insertGeometry(root, tip, radius, 1);
    return character;
}

// Detects bodies left behind by a move: a synchronization by zero time plays no animation, so a
// bone that shifts here was pulled to a body standing elsewhere. The frames are copied first
// because the same bones are read again afterwards.
void expectBodiesAtBones(Character* character)
{
    std::vector<Frame> before;
    for (Bone* bone : *character->getBones())
        before.push_back(bone->getAbsoluteFrame());
    character->synchronize(0);
    for (unsigned int index = 0; index < before.size(); ++index)
        EXPECT_TRUE(isNear(character->getBone(index)->getAbsoluteFrame(), before[index], 1e-4f));
}

} // namespace

// The body sits at an arbitrary placement, so the expected values hold in the root's own
// coordinates and a mix-up with world coordinates shows.
TEST(BoneMass, ABodyCarriesTheSpheresOfItsAnimatedBones)
{
    World world;
    Frame const placement = turned({0.3f, 1, -2}, {5, 6, 7});
    Bone* const root = new Bone("root", placement, 2, nullptr);
    Bone* const child = new Bone("child", at(0, 1, 0), root);
    Bone* const tip = new Bone("tip", at(0, 1, 0), child);
    // The mass is changed after the tree is built; the character made next must still take it into
    // account.
    child->setMass(1);
    Character const character(root);

    RigidBody const* const body = root->getRigidBody();
    EXPECT_FLOAT_EQ(body->getMass(), 3);
    // A bone's mass is a sphere midway to its child, here with radius 0.5 at heights 0.5 and 1.5.
    // The centre is (2 * 0.5 + 1 * 1.5) / 3 = 0.8333.
    EXPECT_TRUE(isNear(placement.transformToLocal(body->getOrigin()), {0, 0.8333f, 0}, 1e-4f));
    // The spheres themselves give 0.4 * 3 * 0.25 = 0.3 about each axis. Their distances of 1/3 and
    // 2/3 from the common centre add 2/9 + 4/9 = 0.6667 about x and z, but nothing about y, on
    // which both centres lie.
    EXPECT_TRUE(isNear(body->getInertiaTensor().getMatrix(), Matrix::diagonal({0.9667f, 0.3f, 0.9667f}), 1e-4f));

    // The tip has no child to reach towards, so its mass sits at its own origin, at height 2. Body
    // mass and centre must follow at once, without a synchronization.
    tip->setMass(3);
    EXPECT_FLOAT_EQ(body->getMass(), 6);
    EXPECT_TRUE(isNear(placement.transformToLocal(body->getOrigin()), {0, (2 * 0.5f + 1.5f + 3 * 2) / 6, 0}, 1e-4f));
}

TEST(BoneMass, AMasslessLeafGetsUnitValuesAndAnElementDrawsTheMass)
{
    CharacterWorld world;
    Bone* const root = new Bone("root", Frame(), 0, nullptr);
    Character* const character = world.insertCharacter(new Character(root));
    // Even as an animated bone the root keeps a body, because there is no ancestor whose body it
    // could ride on.
    root->setType(Bone::ANIMATED);
    RigidBody const* const body = root->getRigidBody();
    ASSERT_TRUE(body);
    // With no mass in the whole tree the body falls back to mass 1 and an identity inertia tensor,
    // not to zeros.
    EXPECT_EQ(body->getMass(), 1);
    EXPECT_EQ(body->getInertiaTensor().getMatrix(), Matrix());

    root->setMass(5);
    // Without the element, the mass of this leaf would lie at the bone's origin. The element pulls
    // the body's centre to (2, 0, 0), while the element itself must stay where it was placed
    // relative to the bone.
    root->insertRBElement(makeBall(world, 1, at(2, 0, 0)), false);
    character->synchronize(0);
    EXPECT_TRUE(isNear(body->getOrigin(), {2, 0, 0}));
    EXPECT_TRUE(isNear(root->getRBElement(0)->getGlobalGeometryFrame(), at(2, 0, 0)));
    // The sphere is the one around the element's box, of radius sqrt(3).
    EXPECT_NEAR(body->getInertiaTensor().getMatrix()(0, 0), 0.4f * 5 * 3, 1e-4f);
}

TEST(BoneAnimation, VirtualVelocitiesAddUpAndPassToANewBody)
{
    CharacterWorld world;
    // The quarter turn about z maps the bones' local x axis to the world's y axis, so slider and
    // rotor start at (0, 1, 0) and (0, 2, 0), and a velocity left in local coordinates would be
    // noticed.
    Bone* const root = new Bone("root", turned({0, 0, pi / 2}, {}), 1, nullptr);
    Bone* const slider = new Bone("slider", at(1, 0, 0), root);
    Bone* const rotor = new Bone("rotor", at(1, 0, 0), slider);
    Character* const character = world.insertCharacter(new Character(root));
    slider->setAnimationTarget(at(1.2f, 0, 0));
    rotor->setAnimationTarget(turned({0, 0, 0.3f}, {1, 0, 0}));

    character->synchronize(0.1f);
    EXPECT_EQ(slider->getFrame(), at(1, 0, 0)) << "no strength, no motion";
    EXPECT_EQ(rotor->getVirtualVelocity({1, 2, 3}), Vector());

    // At strength 1 one synchronization reaches the target. The slider covers 0.2 in 0.1 seconds,
    // a speed of 2 along the world's y; the rotor turns by 0.3, an angular velocity of 3 about z.
    slider->setAnimationStrength(1);
    rotor->setAnimationStrength(1);
    character->synchronize(0.1f);
    EXPECT_TRUE(isNear(rotor->getAbsoluteFrame().getOrigin(), {0, 2.2f, 0}));
    EXPECT_TRUE(isNear(slider->getVirtualVelocity({0, 3.2f, 0}), {0, 2, 0}, 1e-4f));
    // The point lies 1 above the rotor's origin at (0, 2.2, 0), so its spin of 3 contributes (-3,
    // 0, 0) on top of the slider's (0, 2, 0).
    EXPECT_TRUE(isNear(rotor->getVirtualVelocity({0, 3.2f, 0}), {-3, 2, 0}, 1e-3f));

    // Once simulated, the slider has its own body, which must start with the old body's velocity
    // of 5 along z plus the virtual 2 along y. Losing either part would make the motion jump at
    // the switch. The slider also keeps the animated position of 1.2.
    root->getRigidBody()->setVelocity(0, 0, 5, false);
    slider->setType(Bone::SIMULATED);
    character->synchronize(0);
    EXPECT_TRUE(isNear(slider->getRigidBody()->getVelocity(), {0, 2, 5}, 1e-3f));
    EXPECT_TRUE(isNear(slider->getAbsoluteFrame().getOrigin(), {0, 1.2f, 0}));
}

TEST(BoneAnimation, ABodyTakesItsVelocitiesFromTheNextOrThePreviousFrame)
{
    World world;
    Bone* const root = new Bone("root", turned({0, 0, pi / 2}, {}), 1, nullptr);
    Bone* const arm = new Bone("arm", at(1, 0, 0), 1, root);
    // The pointer is not kept, as the parent argument hangs the tip into the tree. It is needed
    // all the same: it puts the arm's centre of mass halfway to (2, 0, 0).
    new Bone("tip", at(2, 0, 0), arm);
    Character const character(root);
    RigidBody const* const body = arm->getRigidBody();

    // The centre of mass is 1 along the arm, which lies along the world's y axis.
    arm->setDynamicsFromNextFrame(turned({0, 0, 0.01f}, {1.02f, 0, 0}), 0.01f);
    // The given frame is relative to the parent. Its origin moves 0.02 in 0.01 seconds, a speed of
    // 2 along y, and the turn of 0.01 gives an angular velocity of 1, which moves the centre of
    // mass, 1 further along y, by -1 in x.
    EXPECT_TRUE(isNear(body->getVelocity(), {-1, 2, 0}, 0.01f));
    EXPECT_TRUE(isNear(body->getAngularVelocity(), {0, 0, 1}, 0.01f));

    // The same frame taken as the past one means the arm has come from there, so the signs flip.
    arm->setDynamicsFromPreviousFrame(turned({0, 0, 0.01f}, {1.02f, 0, 0}), 0.01f);
    EXPECT_TRUE(isNear(body->getVelocity(), {1, -2, 0}, 0.01f));
    EXPECT_TRUE(isNear(body->getAngularVelocity(), {0, 0, -1}, 0.01f));
}

TEST(BoneElements, AContactBetweenTwoAnimatedBonesGetsTheDifferenceOfTheirVelocities)
{
    CharacterWorld world;
    world.setGravity({});
    // Builds a character whose root body is at rest while an animated ball slides along x. The
    // target lies one time step's travel away, so synchronizing by `timeStep` at full strength
    // gives exactly `speed` as the virtual velocity.
    auto const addSlider = [&](float y, float speed) {
        Bone* const root = new Bone("root", at(0, y, 0), 1, nullptr);
        Bone* const slider = new Bone("slider", Frame(), root);
        slider->insertRBElement(makeBall(world, 0.5f), true);
        Character* const character = world.insertCharacter(new Character(root));
        slider->setAnimationStrength(1);
        slider->setAnimationTarget(at(speed * timeStep, 0, 0));
        character->synchronize(timeStep);
        return root->getRigidBody();
    };
    RigidBody const* const lower = addSlider(0, 1);
    // Two balls of radius 0.5 with centres 1 apart in y just meet, which yields the single contact
    // checked below.
    addSlider(1, -2);
    world.step();

    ASSERT_EQ(world.module->getSolvedConstraints().getCardinality(), 1u);
    auto const* const row = static_cast<RBContactConstraint*>(world.module->getSolvedConstraints()[0]);
    // The relative velocity is that of body 1 against body 2. The solver may take the bodies in
    // either order, so the sign depends on it: 1 - (-2) = 3 if the lower one comes first,
    // otherwise -3.
    EXPECT_TRUE(isNear(row->getRelativeSurfaceVelocity(), {row->getBody1() == lower ? 3.0f : -3.0f, 0, 0}, 1e-3f));
}

TEST(BoneElements, TheBlockAgainstTheOwnCharacterFollowsTheFlag)
{
    CharacterWorld world;
    Character* const character = world.insertCharacter(makeLimb({}, {0, 1, 0}, 0.1f));
    Bone* const tip = character->getBone("tip");
    RBElement* const ball = makeBall(world, 0.2f);
    tip->insertRBElement(ball, false);
    // The tip is animated, so its element hangs on the root's body.
    EXPECT_EQ(ball->getRigidBody(), character->getRootBone()->getRigidBody());

    // Setting true twice in a row checks that blocks do not pile up: a single false must lift
    // them.
    for (bool blocked : {true, true, false, true}) {
        tip->setRBElementInteractionsBlocked(0, blocked);
        character->synchronize(0);
        EXPECT_EQ(ball->canInteractWith(getCapsules(character)), !blocked);
    }
    // The bone is at (0, 1, 0), so the element moves to (1, 1, 0), here without a synchronization
    // in between.
    tip->setRBElementFrame(0, at(1, 0, 0));
    EXPECT_TRUE(isNear(ball->getGlobalGeometryFrame(), at(1, 1, 0)));
}

TEST(Character, MovesAndPosesItsBonesTogetherWithTheirBodies)
{
    CharacterWorld world;
    Character* const character = world.addHumanoid();
    // Bone names are found regardless of case. The hand starts at (0.8, 1.45, 0), from which the
    // places below follow.
    Bone* const hand = character->getBone("LEFT HAND");
    auto const expectHandAt = [&](Point const& place) {
        EXPECT_TRUE(isNear(hand->getAbsoluteFrame().getOrigin(), place, 1e-4f));
        expectBodiesAtBones(character);
    };

    character->translate({1, 2, 3});
    expectHandAt({1.8f, 3.45f, 3});
    // Without a given centre the character turns about its root, now at x = 1 and z = 3. The
    // hand's offset of 0.8 along x becomes -0.8 along z. The next call passes the world origin as
    // centre instead.
    character->rotate({0, pi / 2, 0});
    expectHandAt({1, 3.45f, 2.2f});
    character->rotate({0, pi, 0}, {0, 0, 0});
    expectHandAt({-1, 3.45f, -2.2f});

    // Reading the posed bone's frame makes it look current while its descendants' are not.
    character->getRootBone()->setFrame(at(0, 11, 0));
    character->getRootBone()->getAbsoluteFrame();
    // Sets the bodies to the new pose, descendants included, although the root's frame was already
    // read. The new root frame has no rotation, so the earlier turns are gone, and the hand is
    // again 0.8 beside the root and 0.45 above it.
    character->reshape();
    expectHandAt({0.8f, 11.45f, 0});

    // The forearm does not keep its place in the world: it hangs from the head by its old local
    // frame, which shifts the hand by (-0.22, 0.07, 0).
    character->getBone("left forearm")->changeParent(character->getBone("head"));
    expectHandAt({0.58f, 11.52f, 0});
}

TEST(Character, AcceptsCapsulesOnlyAlongOneBody)
{
    World world;
    std::unique_ptr<Character> const character(makeHumanoid());
    new Bone("finger", at(0.1f, 0, 0), character->getBone("left hand"));
    auto const& capsules = *getCapsules(character.get())->getGeometries();
    ASSERT_EQ(capsules.getCardinality(), 11u);

    // Refused pairs leave the count untouched: bones without a common body, a bone paired with
    // itself and an unknown name.
    for (auto [a, b] : {std::pair{"pelvis", "head"}, {"left arm", "right arm"}, {"head", "head"}, {"head", "nobody"}})
        character->insertGeometry(a, b, 0.1f, 1);
    EXPECT_EQ(capsules.getCardinality(), 11u);

    character->insertGeometry("finger", "left forearm", 0.1f, 5);
    // The pair is stored with the ancestor first whatever the order of the arguments, so the mask
    // can be read and set below with the names either way round.
    EXPECT_STREQ(capsules.getLastElement()->getBone1()->getName(), "left forearm");
    EXPECT_EQ(character->getGeometryCollisionGroupMask("finger", "left forearm"), 5u);
    character->setGeometryCollisionGroupMask("left forearm", "finger", 6);
    EXPECT_EQ(character->getGeometryCollisionGroupMask("finger", "left forearm"), 6u);

    character->removeGeometry(character->getBoneIndex("crown"), character->getBoneIndex("head"));
    // A mask of 0 also stands for a capsule that does not exist.
    EXPECT_EQ(character->getGeometryCollisionGroupMask("head", "crown"), 0u);
    character->removeBoneGeometries("left forearm");
    // The count went from 11 to 12 with the finger's capsule and back to 11 without the crown's.
    // The forearm takes part in three capsules, the finger's among them, which leaves 8.
    EXPECT_EQ(capsules.getCardinality(), 8u);
}

TEST(CharacterGeometry, SupportAndClosestPointLieOnTheSurface)
{
    World world;
    std::unique_ptr<Character> const limb(makeLimb({1, 0, 0}, {1, 2, 0}, 0.5f));
    CharacterGeometry const& capsule = *(*getCapsules(limb.get())->getGeometries())[0];
    // The direction has length 5 and must be normalized: 0.5 * (0, -0.6, 0.8) added to the lower
    // end (1, 0, 0). A direction across the axis is a tie that goes to the second bone's end, and
    // a zero direction yields the origin.
    EXPECT_TRUE(isNear(capsule.support({0, -3, 4}, {}), {1, -0.3f, 0.4f}));
    EXPECT_TRUE(isNear(capsule.support({2, 0, 0}, {}), {1.5f, 2, 0}));
    EXPECT_EQ(capsule.support({}, {}), Point());

    RBCapsuleGeometry const shape({0, 1, 0}, 0.5f);
    // The points lie beside the capsule, inside it, beyond either end and on the axis, where no
    // sideways direction is nearer than another.
    for (Point const& point : {Point(3, 1, 0), Point(1.1f, 0.5f, 0), Point(2, 4, 1), Point(1, -3, 0), Point(1, 1, 0)}) {
        SCOPED_TRACE(point);
        bool inside = false;
        Vector normal;
        Point const closest = capsule.getClosestPoint(point, &inside, &normal);
        float const distance = signedDistance(shape, at(1, 1, 0), point);
        EXPECT_EQ(inside, distance < 0);
        EXPECT_NEAR(signedDistance(shape, at(1, 1, 0), closest), 0, 1e-5f);
        // The normal points outwards for inner points too, where the distance is negative. On the
        // axis this accepts whichever sideways normal was chosen.
        EXPECT_TRUE(isNear(closest + normal * distance, point));
    }
}

TEST(CharacterGeometry, RaysAgreeWithBruteForce)
{
    CharacterWorld world;
    Random random(1);
    constexpr float range = 12;
    int hits = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        // A half length of 0 puts both bones at one place, so the capsule degenerates to a sphere.
        float const halfLength = std::vector<float>{0, 0.02f, 0.2f, 1}[random.below(4)];
        float const radius = random.uniform(0.1f, 0.6f);
        Frame const frame = trial % 2 ? randomFrame(random) : Frame();
        RBCapsuleGeometry const shape({0, halfLength, 0}, radius);
        Character* const limb =
            world.insertCharacter(makeLimb(frame.transformToParent(Point(0, -halfLength, 0)),
                                           frame.transformToParent(Point(0, halfLength, 0)), radius));

        // Along the axis, nearly so, or anyhow.
        float const tilt = std::vector<float>{0, 0.003f, 0.04f, 100}[random.below(4)];
        Direction const heading(Vector(0, random.chance(0.5f) ? 1 : -1, 0) + randomVector(random, tilt));
        Point const start = randomPoint(random, 1.3f * radius) - heading * random.uniform(0, 6);
        // The oracle works in the capsule's own coordinates and scans the line on both sides of
        // the start, so it also finds passages behind the ray's origin.
        Passage const passage = findPassage(shape, start - heading * range, start + heading * range);

        Point const origin = frame.transformToParent(start);
        Direction const direction = frame.transformToParent(heading);
        CharacterGeometry* const capsule = (*getCapsules(limb)->getGeometries())[0];
        float t[2];
        // The doubled direction checks that the results are multiples of the vector passed in: a
        // surface point at distance 3 must give t = 1.5. The two values may come in either order.
        int const count = capsule->findIntersections(origin, direction * 2, t);
        CharacterGeometry* hitCapsule = nullptr;
        Point point;
        Direction normal;
        bool const isHit = world.characters->raycast(origin, direction, &hitCapsule, &point, &normal);

        SCOPED_TRACE(trial);
        // Lines that pass within 0.005 of merely touching the surface are not judged, since
        // rounding can decide them either way.
        if (passage.clearance > 0.005f) {
            EXPECT_EQ(count, 0);
            EXPECT_FALSE(isHit);
        } else if (passage.clearance < -0.005f) {
            // The passage runs from 0 to 1 over the scanned segment, with the start at 0.5. An
            // entry of 0.75, for example, is (2 * 0.75 - 1) * 12 = 6 ahead of the start.
            float const entry = (2 * *passage.entry - 1) * range;
            ASSERT_EQ(count, 2);
            EXPECT_NEAR(2 * std::min(t[0], t[1]), entry, 1e-3f);
            EXPECT_NEAR(2 * std::max(t[0], t[1]), (2 * *passage.exit - 1) * range, 1e-3f);
            // Unlike the line test, the raycast reports only entries ahead of the origin: a ray
            // that starts inside the capsule or beyond it has no hit.
            EXPECT_EQ(isHit, entry > 0);
            if (isHit) {
                ++hits;
                EXPECT_EQ(hitCapsule, capsule);
                EXPECT_TRUE(isNear(point, origin + direction * entry, 1e-3f));
                // One unit along the normal must end at distance 1 from the surface, which holds
                // only for an outward normal of unit length.
                EXPECT_NEAR(signedDistance(shape, frame, point + normal * 1), 1, 1e-3f);
            }
        }
        // The limb has to go before the next trial, or later raycasts could hit it.
        world.engine.destroy(limb);
    }
    // Guards against random settings that rarely hit and would leave the checks above nearly
    // unused.
    EXPECT_GT(hits, 250);
}

TEST(CharacterGeometry, ARayFindsTheNearestOfSeveralCharacters)
{
    CharacterWorld world;
    // The figure at 4 is inserted before the nearer one at 2, so taking the first hit would fail,
    // and the one at -2 lies behind the ray. Inactive characters must be found as well.
    for (float z : {4.0f, 2.0f, -2.0f, 6.0f})
        world.addHumanoid({0, 0, z})->setActive(false);

    Point point;
    ASSERT_TRUE(world.characters->raycast({0, 1.35f, 0}, {0, 0, 1}, nullptr, &point));
    EXPECT_TRUE(isNear(point, {0, 1.35f, 2 - 0.13f}, 1e-4f));
    EXPECT_FALSE(world.characters->raycast({0, 3, 0}, {0, 0, 1}));
}

TEST(CharacterGeometry, BoundsCoverTheCapsulesNowAndAfterTheStep)
{
    CharacterWorld world;
    world.setGravity({});
    // With no enlargement the box is exactly the swept capsule plus the collision epsilon.
    world.engine.setBoundsEnlargementFactor(0);
    Character* const limb = world.insertCharacter(makeLimb({}, {0, 2, 0}, 0.25f));
    limb->getRootBone()->getRigidBody()->setVelocity(-60, 0, 0, true);
    world.step();

    AABB const& bounds = getCapsules(limb)->getBounds();
    float const margin = 0.25f + world.module->getCollisionEpsilon();
    // A velocity of -60 carries the limb by 1 in the step, so x reaches from the start at 0 to the
    // end at -1, with the margin on both sides.
    EXPECT_TRUE(isNear(bounds.getMin(), {-1 - margin, -margin, -margin}, 1e-4f));
    EXPECT_TRUE(isNear(bounds.getMax(), {margin, 2 + margin, margin}, 1e-4f));
}

TEST(CharacterFactory, BothCoordinateTypesDescribeTheSameFigure)
{
    CharacterWorld world;
    Frame const hip = turned({0.2f, 0.5f, 0}, {0, 3, 0});
    Frame const knee = turned({1, 0, 0.4f}, {0.3f, 2.5f, 0});
    Frame const ankle = turned({0, -0.7f, 0}, {0.6f, 2, 0.2f});
    Direction const cone(1, -1, 0), along(1, -2, 0), axis(0, 0, 1), straight(1, -1, 0);

    CharacterFactory global(CharacterFactory::CHARACTER_COORDINATES);
    global.insertBone("hip", "", hip, 3, true);
    global.insertBone("knee", "hip", knee, 2, true);
    global.insertBone("ankle", "knee", ankle, 1, true);
    // In this mode frames and joint directions are all given in the character's coordinates. In
    // the other, a bone's frame and its joint's directions are relative to the parent bone, hence
    // the conversions below.
    global.setBallJoint("knee", cone, along, 0.5f, 0.2f, 0);
    global.setHingeJoint("ankle", axis, straight, -0.1f, 0.4f, 0);

    // Joints before their bones, children before their parents, and a joint that is set twice.
    CharacterFactory local;
    local.setBallJoint("ankle", 1);
    local.setHingeJoint("ankle", knee.transformToLocal(axis), knee.transformToLocal(straight), -0.1f, 0.4f, 0);
    local.setBallJoint("knee", hip.transformToLocal(cone), hip.transformToLocal(along), 0.5f, 0.2f, 0);
    local.insertBone("ankle", "KNEE", knee.transformToLocal(ankle), 1, true);
    local.insertBone("knee", "Hip", hip.transformToLocal(knee), 2, true);
    local.insertBone("hip", "", hip, 3, true);

    Character* const first = world.insertCharacter(global.computeCharacter());
    Character* const second = world.insertCharacter(local.computeCharacter());
    EXPECT_TRUE(isNear(first->getBone("ankle")->getAbsoluteFrame(), ankle));
    // Equal spins make the joint limits act, so joints with different axes or ranges would drive
    // the figures apart. Neither has elements that could collide, so both can move in the same
    // place.
    for (Character* character : {first, second})
        character->getBone("ankle")->getRigidBody()->setAngularVelocity(1, 2, 3, true);
    world.run(0.5f);
    for (char const* name : {"hip", "knee", "ankle"})
        EXPECT_TRUE(isNear(first->getBone(name)->getAbsoluteFrame(), second->getBone(name)->getAbsoluteFrame(), 0.02f));
}

TEST(CharacterFactory, EachJointGetsEveryLimitWhereItWasGiven)
{
    World world;
    CharacterFactory factory;
    factory.insertBone("upper", "", Frame(), 1, true);
    factory.insertBone("middle", "upper", at(1, 0, 0), 1, true);
    factory.insertBone("lower", "middle", at(1, 0, 0), 1, true);
    // The limits and dampings all differ, so swapped arguments cannot go unnoticed. The hinge is
    // given no reference direction, and its range arrives unshifted.
    factory.setBallJoint("middle", Direction(1, 0, 0), Direction(1, 1, 0), 0.7f, -0.2f, 0.4f, 0.3f);
    factory.setHingeJoint("lower", Direction(0, 0, 1), -0.6f, 0.9f, 0.8f);
    std::unique_ptr<Character> const character(factory.computeCharacter());

    auto const* const ball = static_cast<CharacterJointBall*>(character->getBone("middle")->getJoint());
    EXPECT_EQ(ball->getConeLimitAngle(), 0.7f);
    EXPECT_EQ(ball->getMinTwistLimitAngle(), -0.2f);
    EXPECT_EQ(ball->getMaxTwistLimitAngle(), 0.4f);
    EXPECT_EQ(ball->getDamping(), 0.3f);
    auto const* const hinge = static_cast<CharacterJointHinge*>(character->getBone("lower")->getJoint());
    EXPECT_EQ(hinge->getMinBend(), -0.6f);
    EXPECT_EQ(hinge->getMaxBend(), 0.9f);
    EXPECT_EQ(hinge->getDamping(), 0.8f);
}

TEST(CharacterFactory, ShiftsAHingesRangeAsAWholeAndTheSameInEveryBuild)
{
    struct Case {
        float presentBend, minBend, maxBend, expectedMin, expectedMax;
    };
    // Limits count from the reference direction, while the joint counts from the present pose:
    // with a bend of 0.5, the range 0 to 1.5 becomes -0.5 to 1. A limit of 3.5 is not wrapped at
    // pi, and swapped limits are put in order.
    for (Case const& c : {Case{0.5f, 0, 1.5f, -0.5f, 1}, Case{0, 1, 3.5f, 1, 3.5f}, Case{0, 3.5f, 1, 1, 3.5f},
                          Case{-2.5f, -3, -2, -0.5f, 0.5f}}) {
        SCOPED_TRACE(c.presentBend);
        World world;
        CharacterFactory factory;
        factory.insertBone("upper", "", Frame(), 1, true);
        factory.insertBone("lower", "upper", at(1, 0, 0), 1, true);
        Direction const reference(std::cos(c.presentBend), std::sin(c.presentBend), 0);
        factory.setHingeJoint("lower", {0, 0, 1}, reference, c.minBend, c.maxBend, 0);

        // The second build must start from the limits as given. If the first had stored its
        // shifted range, the first case would come out as -1 to 0.5.
        for (int build = 0; build < 2; ++build) {
            std::unique_ptr<Character> const character(factory.computeCharacter());
            auto const* const hinge = static_cast<CharacterJointHinge*>(character->getBone("lower")->getJoint());
            EXPECT_NEAR(hinge->getMinBend(), c.expectedMin, 1e-4f);
            EXPECT_NEAR(hinge->getMaxBend(), c.expectedMax, 1e-4f);
        }
    }
}

TEST(CharacterFactory, HandsOutElementsAndCapsulesByName)
{
    World world;
    CharacterFactory factory;
    RBElement* balls[4];
    // The elements are registered before their bone exists; the factory matches them by name when
    // it builds.
    for (RBElement*& ball : balls)
        factory.insertRBElement("hand", ball = makeBall(world, 0.1f), true);
    factory.insertBone("arm", "", Frame(), 1, false);
    factory.insertBone("hand", "arm", at(1, 0, 0), 1, false);
    factory.insertElement("aura", 4, nullptr);
    factory.insertGeometry("HAND", "arm", 0.1f, 1, "");
    factory.insertGeometry("hand", "ARM", 0.5f, 1, "aura");
    factory.insertGeometry("hand", "arm", 0.7f, 1, "Aura");
    factory.insertGeometry("hand", "wing", 0.9f, 1, "aura");
    std::unique_ptr<Character> const character(factory.computeCharacter());

    Bone const* const hand = character->getBone("hand");
    // A root is simulated even though it was inserted with false. The hand, with the same flag,
    // stays animated, and it gets a ball joint though none was set.
    EXPECT_EQ(character->getRootBone()->getType(), Bone::SIMULATED);
    EXPECT_EQ(hand->getType(), Bone::ANIMATED);
    EXPECT_EQ(hand->getJoint()->getType(), CharacterJoint::BALL);
    unsigned int index = 0;
    // The order is that of placing each later element directly behind the first: 0, then 0 1, then
    // 0 2 1, then 0 3 2 1.
    for (int given : {0, 3, 2, 1})
        EXPECT_EQ(hand->getRBElement(index++), balls[given]);

    std::map<unsigned int, float> radiusByLayer;
    for (Element* element : *character->getElements()) {
        CharacterElement const* const capsules = asCharacterElement(element);
        ASSERT_EQ(capsules->getGeometries()->getCardinality(), 1u);
        // The aura was inserted with a null material and takes over the character's.
        EXPECT_EQ(capsules->getMaterial(), character->getMaterial());
        radiusByLayer[element->getInteractionLayer()] = (*capsules->getGeometries())[0]->getRadius();
    }
    // An empty element name selects the default element, in layer 1 here. The capsules asked for
    // under "Aura" and with the unknown bone "wing" appear nowhere.
    EXPECT_EQ(radiusByLayer, (std::map<unsigned int, float>{{1, 0.1f}, {4, 0.5f}}));
}

TEST(CharacterFactory, SurvivesCyclesDuplicatesAndLeftovers)
{
    World world;
    // Stays the test's property throughout: neither the builds nor reset() nor the factory's end
    // may delete an element that was not handed to a character, or it would be deleted twice.
    std::unique_ptr<RBElement> const unused(makeBall(world, 1));
    CharacterFactory factory;
    EXPECT_EQ(factory.computeCharacter(), nullptr);
    // Each bone names another as its parent, so there is no root to start from and the result is
    // null, as for an empty factory.
    for (auto [name, parent] : {std::pair{"a", "c"}, {"b", "a"}, {"c", "b"}})
        factory.insertBone(name, parent, Frame(), 1, true);
    factory.insertRBElement("a", unused.get(), false);
    factory.setBallJoint("nobody", 0);
    EXPECT_EQ(factory.computeCharacter(), nullptr);

    // "b" matches the root first and then the second "a", which hangs from "b" by way of "c".
    factory.reset();
    for (auto [name, parent] : {std::pair{"a", ""}, {"b", "a"}, {"c", "b"}, {"a", "c"}})
        factory.insertBone(name, parent, Frame(), 1, true);
    factory.insertRBElement("nobody", unused.get(), false);
    factory.setBallJoint("nobody", 0);
    // Since "b" ends up under the second "a", the two and "c" form a ring cut off from the root,
    // which alone remains. The element and joint for "nobody" are passed over.
    EXPECT_EQ(std::unique_ptr<Character>(factory.computeCharacter())->getBoneCount(), 1u);
}
