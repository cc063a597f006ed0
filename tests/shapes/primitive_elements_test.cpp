/*
 * Checks sphere, capsule and box elements through the bounds they compute and through rays cast
 * into a world that holds them. Expected bounds come from the shapes' own support points. Expected
 * ray hits come from testing each element in its local frame and keeping the nearest, which the
 * world's answer must match. A last test lines up four bodies along the x axis and checks how the
 * type and body filters combine.
 */
#include "support/matchers.h"
#include "support/random_geometry.h"
#include "support/shape_oracles.h"
#include "support/world.h"

#include <string>

using namespace tvk;
using namespace test;

namespace {

// Tight means that each of the six sides touches the shape's farthest point in that direction;
// bounds that merely enclose the shape would fail.
template <class Geometry>
void expectTightBounds(RBElement&& element, Geometry const& shape, Frame const& frame)
{
    AABB bounds;
    element.computeBounds(bounds, frame);
    for (int axis = 0; axis < 3; ++axis) {
        // Row `axis` of the basis is the parent axis as seen from the shape, which is the space in
        // which support works.
        Vector const along = frame.getBase().getRowVector(axis);
        EXPECT_NEAR(bounds.getMax()[axis], frame.transformToParent(shape.support(along, {}))[axis], 1e-5f);
        EXPECT_NEAR(bounds.getMin()[axis], frame.transformToParent(shape.support(-along, {}))[axis], 1e-5f);
    }
}

TEST(PrimitiveElements, BoundsTouchTheShapeOnEverySide)
{
    MemoryCheck memory;
    RBSphereGeometry sphere(2);
    RBCapsuleGeometry capsule(Vector(1, -2, 0.5f), 0.5f);
    RBBoxGeometry box(2, 4, 6);
    Random random(1);
    for (int round = 0; round < 20; ++round) {
        Frame const frame = randomFrame(random, 5);
        expectTightBounds(RBSphereElement(&sphere, nullptr), sphere, frame);
        expectTightBounds(RBCapsuleElement(&capsule, nullptr), capsule, frame);
        expectTightBounds(RBBoxElement(&box, nullptr), box, frame);
    }
}

TEST(WorldRaycast, FindsTheNearestOfManyShapes)
{
    // Static bodies on a grid, each with three shapes off its origin.
    World world;
    Random random(2);
    std::vector<RBElement*> elements;
    for (int index = 0; index < 9; ++index) {
        // Index 5, for example, gives column 2 and row 1, hence (1, 0, 0) scaled by 3: a body at
        // (3, 0, 0).
        RigidBody* const body =
            world.addStaticBody(Frame(randomRotation(random), Point(index % 3 - 1.0f, index / 3 - 1.0f, 0).scale(3)));
        elements.push_back(
            world.attach<RBSphereElement>(body, world.make<RBSphereGeometry>(0.6f), randomFrame(random)));
        elements.push_back(world.attach<RBCapsuleElement>(body, world.make<RBCapsuleGeometry>(Vector(0, 1, 0), 0.3f),
                                                          randomFrame(random)));
        elements.push_back(
            world.attach<RBBoxElement>(body, world.make<RBBoxGeometry>(0.5f, 1.0f, 2.0f), randomFrame(random)));
    }
    world.step();

    int hits = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        constexpr float reach = 20;
        // Rays start 9 away from the middle of the grid, whose outermost bodies are centred about
        // 4.24 from it, and aim at a random point near the middle.
        Point const origin = randomDirection(random) * 9;
        Direction const direction(randomPoint(random, 3) - origin);

        RBElement* nearest = nullptr;
        // Starting at the full reach leaves out entries that are not nearer than that.
        float distance = reach;
        bool grazes = false;
        for (RBElement* element : elements) {
            Frame const frame = element->getGlobalGeometryFrame();
            // The segment is moved into the shape's frame, and its entry is a fraction of the
            // reach: 0.25 stands for a distance of 5.
            Passage const passage = findPassage(*element->getGeometry(), frame.transformToLocal(origin),
                                                frame.transformToLocal(origin + direction * reach));
            // When the line all but touches a shape, rounding decides between hit and miss. One
            // such shape spoils the comparison, so the whole round is skipped.
            grazes = grazes || std::fabs(passage.clearance) < 0.005f;
            if (passage.entry && *passage.entry * reach < distance) {
                distance = *passage.entry * reach;
                nearest = element;
            }
        }
        if (grazes)
            continue;

        RigidBody* body = nullptr;
        RBElement* element = nullptr;
        Point point;
        Direction normal;
        // The 7 marks an untouched value: a hit on these shapes must write 0, and a miss must
        // leave both alone.
        int data = 7, extraData = 7;
        bool const hit = world.module->raycast(origin, direction, &body, &point, &normal, nullptr, nullptr, nullptr,
                                               nullptr, &element, &data, &extraData);

        ASSERT_EQ(hit, nearest != nullptr);
        // Being an ASSERT, this also keeps the lines below from following a null element after a
        // wrong answer.
        ASSERT_EQ(element, nearest);
        EXPECT_EQ(data, hit ? 0 : 7);
        EXPECT_EQ(extraData, hit ? 0 : 7);
        if (hit) {
            ++hits;
            EXPECT_EQ(body, nearest->getRigidBody());
            EXPECT_TRUE(isNear(point, origin + direction * distance, 1e-3f));
            EXPECT_NEAR(signedDistance(*element->getGeometry(), element->getGlobalGeometryFrame(), point + normal), 1,
                        1e-3f);
        }
    }
    // Without this the test could pass with most rounds skipped or missing.
    EXPECT_GT(hits, 100);
}

// Keeps an absent filter apart from an empty one. Absent becomes a null pointer, which restricts
// nothing, while an empty list of inclusions admits no body.
template <class T>
std::unique_ptr<Array<T>> makeFilter(std::optional<std::vector<T>> const& values)
{
    if (!values)
        return nullptr;
    auto filter = std::make_unique<Array<T>>();
    for (T const& value : *values)
        filter->insert(value);
    return filter;
}

TEST(WorldRaycast, FindsTheNearestBodyThatTheFiltersAdmit)
{
    World world;
    // Without gravity the step below leaves the bodies in line: sphere at 3, box at 6 and capsule
    // at 9, with one sphere behind the ray's origin.
    world.setGravity({});
    RigidBody* const capsule = world.addCapsule(at(9, 0, 0));
    RigidBody* const sphere = world.addSphere(at(3, 0, 0));
    RigidBody* const box = world.addBox(at(6, 0, 0), {1, 1, 1}, 0);
    RigidBody* const behind = world.addSphere(at(-2, 0, 0));
    sphere->setType(1);
    box->setType(2);
    capsule->setType(3);
    behind->setType(4);
    world.step();

    using Types = std::vector<int>;
    using Bodies = std::vector<RigidBody*>;
    // A body must be in every inclusion list that is given and in no exclusion list. Types 2 and 3
    // admit box and capsule, for example, and excluding the box leaves the capsule, although the
    // box is nearer.
    struct Case {
        char const* name;
        std::optional<Types> includeTypes, excludeTypes;
        std::optional<Bodies> includeBodies, excludeBodies;
        RigidBody* expected;
    } const cases[] = {
        {"no filter", {}, {}, {}, {}, sphere},
        {"included types", Types{3, 2}, {}, {}, {}, box},
        {"excluded types", {}, Types{1, 2}, {}, {}, capsule},
        {"included bodies", {}, {}, Bodies{capsule, box}, {}, box},
        {"excluded bodies", {}, {}, {}, Bodies{sphere}, box},
        {"exclusion wins", Types{2, 3}, {}, {}, Bodies{box}, capsule},
        {"both inclusions must hold", Types{1}, {}, Bodies{box}, {}, nullptr},
        {"no type included", Types{}, {}, {}, {}, nullptr},
        {"no body included", {}, {}, Bodies{}, {}, nullptr},
        {"nothing excluded", {}, Types{}, {}, Bodies{}, sphere},
        {"only a body behind the origin", Types{4}, {}, {}, {}, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RigidBody* body = nullptr;
        // The temporary filters live until the end of the whole expression, so the pointers taken
        // from them hold throughout the call.
        bool const hit = world.module->raycast({}, {1, 0, 0}, &body, nullptr, nullptr, makeFilter(c.includeTypes).get(),
                                               makeFilter(c.excludeTypes).get(), makeFilter(c.includeBodies).get(),
                                               makeFilter(c.excludeBodies).get());
        EXPECT_EQ(hit, c.expected != nullptr);
        EXPECT_EQ(body, c.expected);
    }
}

} // namespace
