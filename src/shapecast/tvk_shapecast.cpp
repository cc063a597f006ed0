#include "shapecast/tvk_shapecast.h"

#include "core/tvk_engine.h"
#include "shapecast/tvk_shapecastevent.h"
#include "shapecast/tvk_shapecastinteraction.h"

#include <algorithm>

namespace tvk {

namespace {

template <class Value>
bool isSame(Value const& a, Value const& b)
{
    return a == b;
}

/// The original lengths do not count.
bool isSame(Direction const& a, Direction const& b)
{
    return Vector(a) == Vector(b);
}

// Each stops the program with `message` when the host's value is of no use; `message` names the call and argument.
void requireFinite(Frame const& frame, char const* message)
{
    if (!frame.isFinite())
        fatalError(message);
}

void requireFinite(Direction const& direction, char const* message)
{
    if (!Vector(direction).isFinite())
        fatalError(message);
}

/// Infinity stands for no limit, as the largest float does.
void requireLength(float length, char const* message)
{
    if (!(length >= 0.0f))
        fatalError(message);
}

} // namespace

ShapeCast::ShapeCast(Frame const& frame, Direction const& direction, float maximumLength, ShapeCastMode mode)
    : frame(frame), maximumLength(maximumLength), direction(direction)
{
    requireFinite(frame, "ShapeCast::ShapeCast: the frame is not finite");
    requireFinite(direction, "ShapeCast::ShapeCast: the direction is not finite");
    requireLength(maximumLength, "ShapeCast::ShapeCast: the maximum length must be zero or positive, not NaN");
    nearest.length = maximumLength;
    setShapeCastMode(mode);
}

ShapeCast::~ShapeCast()
{
    delete contacts;
}

template <class Value>
void ShapeCast::changeSweep(Value& stored, Value const& value)
{
    if (isSame(stored, value))
        return;
    stored = value;
    invalidateBounds();
    requestActivation();
    dirty = true;
}

void ShapeCast::setFrame(Frame const& newFrame)
{
    requireFinite(newFrame, "ShapeCast::setFrame: the frame is not finite");
    changeSweep(frame, newFrame);
}

void ShapeCast::setDirection(Direction newDirection)
{
    requireFinite(newDirection, "ShapeCast::setDirection: the direction is not finite");
    changeSweep(direction, newDirection);
}

void ShapeCast::setMaximumLength(float length)
{
    requireLength(length, "ShapeCast::setMaximumLength: the length must be zero or positive, not NaN");
    changeSweep(maximumLength, length);
}

void ShapeCast::setSpeed(float newSpeed)
{
    changeSweep(speed, newSpeed);
}

void ShapeCast::setShapeCastMode(ShapeCastMode newMode)
{
    if (newMode == mode)
        return;
    mode = newMode;
    dirty = true;
    delete contacts;
    contacts = mode == ALL_CONTACTS ? new Array<ShapeCastContact> : nullptr;
}

void ShapeCast::setShapeCastEventHandler(EventHandler* handler)
{
    shapeCastEventHandler = handler;
    if (handler)
        requestActivation();
}

void ShapeCast::forceUpdate(ForceUpdateType type)
{
    if ((type == SYNCHRONIZE_AND_CAST || type == COMMIT_AND_CAST) && !isInsertedIntoEngine())
        fatalError("ShapeCast::forceUpdate: the cast is in no engine (forceUpdate(Engine*) casts one that is not)");
    if (type == SYNCHRONIZE_AND_CAST)
        updatePairsAndCast(&Engine::synchronize);
    else if (type == COMMIT_AND_CAST)
        updatePairsAndCast(&Engine::commit);
    else if (type == CAST_ALL || type == CAST_CHANGED)
        performCast(type == CAST_ALL);
}

void ShapeCast::forceUpdate(Engine* engine)
{
    if (!engine)
        fatalError("ShapeCast::forceUpdate: the engine is null");
    if (isInsertedIntoEngine())
        fatalError("ShapeCast::forceUpdate: the cast is in an engine already (cast it with a ForceUpdateType)");
    RemovalWatch const watch(engine, this);
    engine->insert(this);
    if (!watch.isRemoved() && updatePairsAndCast(&Engine::synchronize))
        engine->remove(this);
}

Array<ShapeCast::ShapeCastContact> const* ShapeCast::getAllContacts()
{
    if (contacts && dirty && isInsertedIntoEngine() && !updatePairsAndCast(&Engine::synchronize))
        return nullptr;
    return contacts;
}

/// Updating the broad phase runs the host's hooks. False when one of them removed the cast, which may be deleted.
bool ShapeCast::updatePairsAndCast(void (Engine::*updatePairs)(BoundedEntity*))
{
    TVK_ASSERT(isInsertedIntoEngine());
    RemovalWatch const watch(getEngine(), this);
    (getEngine()->*updatePairs)(this);
    if (watch.isRemoved())
        return false;
    performCast(true);
    return true;
}

void ShapeCast::onUpdate(float /*dt*/)
{
    if (!shapeCastEventHandler) {
        dirty = true;
        return;
    }
    performCast(false);
    if (contactFound)
        getEngine()->queueEvent(new ShapeCastEvent(this), shapeCastEventHandler);
}

void ShapeCast::performCast(bool force)
{
    // What a pair remembers of its last miss says nothing about a sweep that has changed since.
    bool const testsAll = force || dirty;
    float const length = maximumLength;

    clearResults();
    for (Element* element : *getElements()) {
        for (ElementInteraction* pair : *element->getVolatileInteractions())
            static_cast<ShapeCastInteraction*>(pair)->cast(length, testsAll);
    }
    dirty = false;
}

void ShapeCast::clearResults()
{
    contactFound = false;
    nearest = {getOrigin() + direction.scale(maximumLength), nearest.normal, maximumLength};
    if (contacts)
        contacts->clear();
}

float ShapeCast::noteContact(ShapeCastInteraction* interaction, float length, Point const& point, Vector const& normal,
                             std::intptr_t remoteData, int extraRemoteData, int localData)
{
    ShapeCastContact const contact{point,     Direction(normal),          length,     interaction->getElement1(),
                                   localData, interaction->getElement2(), remoteData, extraRemoteData};
    // The list, there in ALL_CONTACTS alone, takes every hit, however far.
    if (contacts)
        contacts->insert(contact);

    // The record starts at the end of the sweep, and a hit takes it only from a farther one. A pair may report a hit at
    // its bound, or a mesh pair one a rounding past it: such a hit lies on no part of the sweep, and is no contact, so
    // that a cast that has one always names what it hit.
    if (mode == ANY_CONTACT) {
        // Any hit will do, so the first within the sweep stays, and every pair goes on testing its whole sweep.
        if (!contactFound && length < maximumLength) {
            nearest = contact;
            contactFound = true;
        }
        return maximumLength;
    }

    // Of two at the same length the first reported stays.
    if (length < nearest.length) {
        nearest = contact;
        contactFound = true;
    }
    return nearest.length;
}

} // namespace tvk
