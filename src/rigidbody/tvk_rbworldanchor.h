#pragma once

#include "foundation/tvk_array.h"
#include "rigidbody/tvk_rigidbody.h"

namespace tvk {

class RBJoint;

/// The static body that a `RigidBodyModule` gives to joints to the world. It knows every joint that holds it, in the
/// engine or out of it, so that it outlives them all: once its module has gone it lives on for those joints, until
/// each of them is inserted under a module, which moves it over to its own anchor, or the last of them is deleted.
class RBWorldAnchor : public RigidBody {
    TVK_ALLOCATED(RBWorldAnchor)

public:
    /// Its module owns it, so the engine's `destroyAll` leaves it.
    RBWorldAnchor()
    {
        worldAnchor = true;
        setManaged(true);
    }
    RBWorldAnchor(RBWorldAnchor const&) = delete;
    RBWorldAnchor& operator=(RBWorldAnchor const&) = delete;
    /// The joints that still hold it forget it.
    ~RBWorldAnchor() override;

    /// The anchor that `body` is, with or without a module; null for any other body.
    static RBWorldAnchor* of(RigidBody* body)
    {
        return body && body->worldAnchor ? static_cast<RBWorldAnchor*>(body) : nullptr;
    }

    bool isHeld() const { return !holders.isEmpty(); }
    Array<RBJoint*> const& getHolders() const { return holders; }
    void hold(RBJoint* joint);
    /// Deletes the anchor when it has no module, no joint and no engine left.
    void letGo(RBJoint* joint);

    /// Whether its module has gone.
    bool isOrphaned() const { return orphaned; }
    /// Its module goes, and it belongs to its joints from now on. An orphan in an engine belongs to that engine.
    void orphan();

private:
    void deleteIfUnwanted();

    Array<RBJoint*> holders;
    bool orphaned = false;
};

} // namespace tvk
