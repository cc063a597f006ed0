#pragma once

#include "core/tvk_event.h"
#include "rigidbody/tvk_rigidbody.h"

namespace tvk {

class Bone;

/// The body of a simulated bone, which owns it.
///
/// A root bone's body makes itself its own constraint handler when it is inserted, to give the contacts of animated
/// bones their surface velocities. A host that installs another handler there passes the events on to `handleEvent`.
class TVK_API CharacterRigidBody : public RigidBody, public EventHandler {
    TVK_ITEM(CharacterRigidBody, RigidBody, 8017)

public:
    CharacterRigidBody(Bone* owner, Frame const& start, float bodyMass) : RigidBody(start, bodyMass), bone(owner) {}

    Bone* getBone() const { return bone; }

    void handleEvent(Event* event) override;

protected:
    CharacterRigidBody() = default;

    void onInsert() override;

private:
    template <class Class, class... Others>
    friend Item* createOneOf(unsigned int classId);

    Bone* bone = nullptr;
};

} // namespace tvk
