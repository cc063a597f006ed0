/*
 * Builds a figure by naming bones in a factory, parents before children, then linking them with
 * capsules and joints by those names. The trunk comes first because both limb chains hang from its
 * "chest" and "pelvis". One routine describes either side, mirrored by a sign.
 */
#include "support/humanoid.h"

#include <string>

using namespace tvk;

namespace test {
namespace {

constexpr unsigned int allGroups = ~0u;
constexpr float damping = 0.5f;

/// `side` is 1 for the left, along +x, and -1 for the right.
void describeLimbs(CharacterFactory& factory, std::string const& prefix, float side)
{
    auto const name = [&](char const* part) { return String((prefix + part).c_str()); };
    String const arm = name("arm"), forearm = name("forearm"), hand = name("hand");
    String const thigh = name("thigh"), shin = name("shin"), foot = name("foot");
    auto const addBone = [&](String const& bone, String const& parent, float x, float y, float mass, float radius) {
        factory.insertBone(bone.getArray(), parent.getArray(), Frame(Point(side * x, y, 0)), mass, mass > 0);
        // The capsule spans parent to bone, so a radius describes the parent's limb: the call for
        // "forearm" shapes the upper arm. A zero radius leaves no capsule between trunk and limb.
        if (radius > 0)
            factory.insertGeometry(parent.getArray(), bone.getArray(), radius, allGroups);
    };

    addBone(arm, "chest", 0.22f, 1.45f, 2.5f, 0);
    addBone(forearm, arm, 0.5f, 1.45f, 2, 0.05f);
    addBone(hand, forearm, 0.8f, 1.45f, 0, 0.045f);
    addBone(thigh, "pelvis", 0.11f, 0.78f, 8, 0);
    addBone(shin, thigh, 0.11f, 0.45f, 4.5f, 0.07f);
    addBone(foot, shin, 0.11f, 0.06f, 0, 0.06f);

    Direction const outward(side, 0, 0), down(0, -1, 0);
    factory.setBallJoint(arm.getArray(), outward, outward, 1.4f, 0.8f, damping);
    // The axis flips with the side so that, turning right-handed, both forearms fold towards +z.
    // The knees share one axis, as both shins point down and fold towards -z.
    factory.setHingeJoint(forearm.getArray(), Direction(0, -side, 0), 0, 2.3f, damping);
    factory.setBallJoint(thigh.getArray(), down, down, 1.1f, 0.5f, damping);
    factory.setHingeJoint(shin.getArray(), Direction(1, 0, 0), 0, 2.3f, damping);
}

} // namespace

void describeHumanoid(CharacterFactory& factory)
{
    factory.insertBone("pelvis", "", Frame(Point(0, 1, 0)), 13, true);
    factory.insertBone("chest", "pelvis", Frame(Point(0, 1.2f, 0)), 18, true);
    factory.insertBone("head", "chest", Frame(Point(0, 1.52f, 0)), 5, true);
    factory.insertBone("crown", "head", Frame(Point(0, 1.7f, 0)), 0, false);
    factory.insertGeometry("pelvis", "chest", 0.13f, allGroups);
    factory.insertGeometry("chest", "head", 0.13f, allGroups);
    // The top is at 1.7 + 0.1 = 1.8, while each foot, at 0.06 with radius 0.06, reaches down to 0.
    factory.insertGeometry("head", "crown", 0.1f, allGroups);

    Direction const up(0, 1, 0);
    factory.setBallJoint("chest", up, up, 0.5f, 0.4f, damping);
    factory.setBallJoint("head", up, up, 0.7f, 0.8f, damping);
    describeLimbs(factory, "left ", 1);
    describeLimbs(factory, "right ", -1);
}

Character* makeHumanoid(Point const& feet)
{
    CharacterFactory factory(CharacterFactory::CHARACTER_COORDINATES);
    describeHumanoid(factory);
    Character* const character = factory.computeCharacter();
    character->translate(feet);
    return character;
}

} // namespace test
