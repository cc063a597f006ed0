#pragma once

#include "core/tvk_boundedentity.h"
#include "foundation/tvk_array.h"
#include "math/tvk_frame.h"

#include <cfloat>
#include <cstdint>

namespace tvk {

class ShapeCastInteraction;

/// Sweeps its `ShapeCastElement`s from a frame along a direction, and finds what they hit among spheres, capsules,
/// boxes, convex polyhedra, triangle meshes and characters. It does not see height fields. The engine needs a
/// `ShapeCastModule`.
///
/// With an event handler it casts in every step in which it is awake, which is while it is being changed or has an
/// awake target near its sweep. Without one it casts only when asked. The results stand until the next cast, so the
/// elements they name may have been deleted since.
///
/// No forced update refits the targets: one inserted or moved since the last step needs an `Engine::commit` of its own.
/// Only under `Engine::CREATE_SLEEPING_PAIRS`, the default, does a sleeping cast find targets that sleep too.
class TVK_API ShapeCast : public BoundedEntity {
    TVK_ITEM(ShapeCast, BoundedEntity, 11001)

public:
    enum ShapeCastMode : int {
        NEAREST_CONTACT,
        /// The result is the first hit found nearer than the end of the sweep.
        ANY_CONTACT,
        /// The result is the nearest hit, and `getAllContacts` lists all that the pairs report, also those at the very
        /// end. A ray gives one for each mesh and each capsule of a character; the other shapes pass over triangles
        /// and capsules behind the nearest hit so far.
        ALL_CONTACTS
    };

    enum ForceUpdateType : int {
        /// Finds the targets near the sweep afresh, and tests them all.
        SYNCHRONIZE_AND_CAST,
        /// Brings the targets near the sweep up to date if the cast has changed, and tests them all.
        COMMIT_AND_CAST,
        /// Tests the targets that were near the sweep at the last commit.
        CAST_ALL,
        /// The same, but while the cast is not dirty it passes over those that it missed and that have slept since.
        CAST_CHANGED
    };

    /// One hit, in world coordinates.
    struct ShapeCastContact {
        TVK_ALLOCATED(ShapeCastContact)

        Point point;
        /// Out of the target; on a mesh, the triangle's own by its winding. It is the zero direction for a sphere,
        /// capsule or box that overlaps a convex target from the start.
        Direction normal;
        /// How far along the direction. It is 0 for a shape that overlaps from the start, and negative for a ray
        /// that starts inside a convex shape or a character (inside a capsule body it may find nothing).
        float length = 0.0f;
        /// The cast's own element.
        Element* localElement = nullptr;
        int localData = 0;
        Element* remoteElement = nullptr;
        /// A mesh's triangle index, the address of a character's `CharacterGeometry`, or 0.
        std::intptr_t remoteData = 0;
        /// A mesh triangle's extra data, or 0.
        int extraRemoteData = 0;
    };

    /// From the world's origin along +x, without end.
    ShapeCast() : ShapeCast(Frame(), Direction(), FLT_MAX, NEAREST_CONTACT) {}
    ShapeCast(Frame const& frame, Direction const& direction, float maximumLength, ShapeCastMode mode);
    ShapeCast(ShapeCast const&) = delete;
    ShapeCast& operator=(ShapeCast const&) = delete;
    ~ShapeCast() override;

    // The sweep, in world coordinates. A change wakes the cast and makes it dirty.

    Frame getFrame() const { return frame; }
    Point getOrigin() const { return frame.getOrigin(); }
    Matrix getBase() const { return frame.getBase(); }
    void setFrame(Frame const& newFrame);
    Direction getDirection() const { return direction; }
    void setDirection(Direction newDirection);
    float getMaximumLength() const { return maximumLength; }
    void setMaximumLength(float length);
    /// How fast the host moves the cast. It is a hint: a faster one keeps more of a mesh's triangles at hand, and one
    /// that is 0, negative or NaN keeps none beyond those the sweep needs.
    float getSpeed() const { return speed; }
    void setSpeed(float newSpeed);

    ShapeCastMode getShapeCastMode() const { return mode; }
    void setShapeCastMode(ShapeCastMode newMode);

    /// Gets a `ShapeCastEvent` at the end of every step in which the cast hit something.
    EventHandler* getShapeCastEventHandler() const { return shapeCastEventHandler; }
    void setShapeCastEventHandler(EventHandler* handler);

    /// Casts at once. The first two types need the cast to be in an engine.
    void forceUpdate(ForceUpdateType type);
    /// Casts once in an engine that the cast is not in.
    void forceUpdate(Engine* engine);
    /// Whether the results may be out of date.
    bool isDirty() const { return dirty; }

    // The result of the last cast. Without a hit the point and the length are those of the sweep's end, the elements
    // are null and the normal is an earlier hit's.

    /// Whether the last cast hit something nearer than the end of its sweep; the record then names it.
    bool hasContact() const { return contactFound; }
    Point const& getPoint() const { return nearest.point; }
    Direction const& getNormal() const { return nearest.normal; }
    float getLength() const { return nearest.length; }
    Element* getLocalElement() const { return nearest.localElement; }
    int getLocalData() const { return nearest.localData; }
    Element* getRemoteElement() const { return nearest.remoteElement; }
    std::intptr_t getRemoteData() const { return nearest.remoteData; }
    int getExtraRemoteData() const { return nearest.extraRemoteData; }

    /// The hits, unsorted; null outside `ALL_CONTACTS`. A dirty cast in an engine casts first.
    Array<ShapeCastContact> const* getAllContacts();

protected:
    void onUpdate(float dt) override;

    /// Without `force`, and unless the cast is dirty, a pair that missed is tested only if its target has been awake.
    void performCast(bool force);

    /// Records a hit, and returns the length up to which the pair need look for more. An override must not insert or
    /// remove anything, nor start another cast.
    virtual float noteContact(ShapeCastInteraction* interaction, float length, Point const& point, Vector const& normal,
                              std::intptr_t remoteData, int extraRemoteData, int localData);

private:
    friend class ShapeCastElement;
    friend class ShapeCastInteraction;

    template <class Value>
    void changeSweep(Value& stored, Value const& value);
    bool updatePairsAndCast(void (Engine::*updatePairs)(BoundedEntity*));
    void clearResults();

    Frame frame;
    float maximumLength = FLT_MAX;
    Direction direction;
    float speed = 0.0f;
    EventHandler* shapeCastEventHandler = nullptr;
    bool contactFound = false;
    bool dirty = true;
    ShapeCastMode mode = NEAREST_CONTACT;
    ShapeCastContact nearest;
    /// Owned; there is one exactly in `ALL_CONTACTS`.
    Array<ShapeCastContact>* contacts = nullptr;
};

} // namespace tvk
