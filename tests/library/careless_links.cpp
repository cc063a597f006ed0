// Joints and blocks, and the life of every link.

#include "library/careless_game.h"

#include <algorithm>
#include <utility>

namespace test {

using namespace tvk;

namespace {

constexpr unsigned int mostLinks = 10;

} // namespace

/// Null when there is none.
CarelessGame::LinkRef CarelessGame::pickLink()
{
    if (focusLink && focusLink->item && random.chance(0.7f))
        return focusLink;
    return links.empty() ? nullptr : links[random.below(static_cast<unsigned int>(links.size()))];
}

RBJoint* CarelessGame::makeJoint(RigidBody* body1, RigidBody* body2)
{
    Point const anchor = body1->getOrigin() + randomVector(random, 0.5f);
    Point const otherAnchor = body2->getOrigin() + randomVector(random, 0.5f);
    Direction const axis = randomDirection(random);
    Direction const otherAxis = random.chance(0.3f) ? axis : randomDirection(random);
    bool const blocks = random.chance(0.6f);
    float const size = random.uniform(0, 2);
    float const threshold = random.chance(0.3f) ? FLT_MAX : random.uniform(0, 40);
    auto const mode = random.chance(0.5f) ? RBJoint::SIMULATION_CONSTRAINTS : RBJoint::SIMULATION_FORCES;
    // Forces are worked out from the start of the step, and only a soft spring is stable that way.
    float const stiffness = mode == RBJoint::SIMULATION_FORCES ? 0.05f : random.uniform(0, 2000);

    auto const withThreshold = [=](auto* joint) {
        joint->setBreakThreshold(threshold);
        return joint;
    };
    auto const withThresholds = [=](auto* joint) {
        joint->setLinearBreakThreshold(threshold);
        joint->setAngularBreakThreshold(threshold);
        return joint;
    };
    auto const inMode = [=](RBElasticJoint* joint) {
        joint->setSimulationMode(mode);
        return joint;
    };

    switch (random.below(12)) {
    case 0:
        return withThreshold(new RBBallJoint(body1, body2, anchor, blocks));
    case 1:
        return withThresholds(new RBHingeJoint(body1, body2, anchor, axis, blocks));
    case 2:
        return withThresholds(new RBSlidingJoint(body1, body2, anchor, axis, blocks));
    case 3:
        return withThresholds(new RBPrismaticJoint(body1, body2, anchor, axis, blocks));
    case 4:
        return withThresholds(new RBFixedJoint(body1, body2, anchor, blocks));
    case 5:
        return withThreshold(new RBFixedOrientationJoint(body1, body2, blocks));
    case 6:
        return withThreshold(new RBLinearJointLimit(body1, anchor, body2, otherAnchor, size));
    case 7:
        return withThreshold(new RBAngularJointLimit(body1, axis, body2, otherAxis, size));
    case 8:
        return new RBLinearMotor(body1, body2, axis, size);
    case 9:
        return new RBAngularMotor(body1, body2, axis, size);
    case 10:
        return inMode(new RBSpringDamper(body1, anchor, body2, otherAnchor, stiffness, stiffness / 20, size));
    default:
        return inMode(new RBAngularSpringDamper(body1, axis, body2, otherAxis, stiffness, stiffness / 20));
    }
}

/// Takes over the item and inserts it. An action that joins in the middle of a step is let off running in it, unless
/// `isExcused` is false.
CarelessGame::LinkRef CarelessGame::addLink(Item* item, ThingRef const& first, ThingRef const& second, bool isExcused)
{
    LinkRef const link = std::make_shared<Link>(Link{item, first, second, /*inserted*/ true});
    links.push_back(link);
    if (isExcused)
        excuse(*link);
    engine.insert(item);
    if (links.size() > mostLinks)
        destroy(LinkRef(links.front()));
    return link;
}

void CarelessGame::remove(LinkRef const& link)
{
    Raise const pin(link->pins);
    excuse(*link);
    if (engine.remove(link->item))
        link->inserted = false;
}

/// A joint goes back only between bodies in the engine. Its world side may instead be the anchor of a module that has
/// gone, which the joint trades for the anchor of the module there when it is inserted.
bool CarelessGame::canPutBack(Link const& link) const
{
    if (!link.item->hasCapability(RBJoint::classID()))
        return true;
    auto const* const joint = static_cast<RBJoint*>(link.item);
    bool const isToWorld = !link.second;
    return (joint->getRigidBody1()->isInsertedIntoEngine() || (isToWorld && link.worldFirst)) &&
           (joint->getRigidBody2()->isInsertedIntoEngine() || (isToWorld && !link.worldFirst));
}

/// Null when no link holds the item.
CarelessGame::LinkRef CarelessGame::findLink(Item const* item) const
{
    auto const link = std::find_if(links.begin(), links.end(), [=](LinkRef const& it) { return it->item == item; });
    return link != links.end() ? *link : nullptr;
}

/// False when an outer call is removing the link, and so still needs it. That call may be the library's own, as when
/// the rigid-body module takes a joint out to bind it to its world anchor: then the engine still lists the link.
bool CarelessGame::destroy(LinkRef const& link)
{
    remove(link);
    auto const& items = *engine.getItems();
    if (link->pins > 0 || std::find(items.begin(), items.end(), link->item) != items.end())
        return false;
    links.erase(std::find(links.begin(), links.end(), link));
    delete std::exchange(link->item, nullptr);
    return true;
}

/// True when the thing still exists, and no link names it any more.
bool CarelessGame::cutLinks(ThingRef const& thing)
{
    auto const namesThing = [&](LinkRef const& link) { return link->first == thing || link->second == thing; };
    for (auto link = links.begin(); (link = std::find_if(links.begin(), links.end(), namesThing)) != links.end();) {
        if (!destroy(LinkRef(*link)))
            return false;
    }
    return thing->entity != nullptr;
}

// Deeds

bool CarelessGame::joinBodies(bool toWorld)
{
    // This may insert the anchor, and so comes before anything is picked.
    RigidBody* const worldAnchor = rigidBodies->getWorldAnchor();
    ThingRef first = pick(BODY | RAGDOLL | CAR);
    ThingRef second = toWorld ? nullptr : pick(solids);
    if (!first || first->surgeries > 0 || (second && second->surgeries > 0))
        return false;
    RigidBody* body1 = pickBody(*first);
    RigidBody* body2 = second ? pickBody(*second) : worldAnchor;
    if (!body1 || !body2 || body1 == body2 || !body1->isInsertedIntoEngine() || !body2->isInsertedIntoEngine())
        return false;

    bool const swapped = !random.chance(0.8f);
    RBJoint* const joint = swapped ? makeJoint(body2, body1) : makeJoint(body1, body2);
    count("joint: ", joint->getClassName());
    if (joint->hasCapability(RBBreakableJoint::classID()))
        static_cast<RBBreakableJoint*>(joint)->setJointEventHandler(this);
    addLink(joint, first, second)->worldFirst = toWorld && swapped;
    return true;
}

bool CarelessGame::addBlock()
{
    ThingRef const first = pick(anyKind);
    ThingRef const second = pick(anyKind);
    if (!first || first->surgeries > 0 || second->surgeries > 0)
        return false;
    // A car's elements go with its wheels.
    Element* const element1 = first->kind != CAR ? first->entity->getElements()->getHead() : nullptr;
    Element* const element2 = second->kind != CAR ? second->entity->getElements()->getHead() : nullptr;
    unsigned int const type = 1 + random.below(2);

    InteractionBlock* block = nullptr;
    if (random.chance(0.1f))
        block = new InteractionBlock(type, type);
    else if (random.chance(0.2f))
        block = element1 && random.chance(0.5f) ? new InteractionBlock(element1, type)
                                                : new InteractionBlock(first->entity, type);
    else if (element1 && random.chance(0.5f))
        block = element2 && random.chance(0.5f) ? new InteractionBlock(element1, element2)
                                                : new InteractionBlock(element1, second->entity);
    else
        block = new InteractionBlock(first->entity, second->entity);
    addLink(block, first, second);
    return true;
}

bool CarelessGame::destroyLink()
{
    LinkRef const link = pickLink();
    return link && destroy(link);
}

bool CarelessGame::removeOrInsertLink()
{
    LinkRef const link = pickLink();
    if (!link || link->pins > 0)
        return false;
    if (link->inserted) {
        remove(link);
        return true;
    }
    if (!canPutBack(*link))
        return false;
    link->inserted = true;
    excuse(*link);
    engine.insert(link->item);
    return true;
}

bool CarelessGame::setJointBroken(bool broken)
{
    LinkRef const link = pickLink();
    if (!link || !link->item->hasCapability(RBBreakableJoint::classID()))
        return false;
    auto* const joint = static_cast<RBBreakableJoint*>(link->item);
    bool const changes = joint->isBroken() != broken;
    joint->setBroken(broken);
    return changes;
}

} // namespace test
