/*
 * Ties an anchor's life to its holders: each joint is listed once, the destructor clears the
 * joints' pointers to it, and the anchor deletes itself once it is orphaned, unheld and in no
 * engine.
 */
#include "rigidbody/tvk_rbworldanchor.h"

#include "rigidbody/joints/tvk_rbjoint.h"

namespace tvk {

RBWorldAnchor::~RBWorldAnchor()
{
    for (RBJoint* joint : holders) {
        for (RBWorldAnchor*& held : joint->links.heldWorldAnchors) {
            if (held == this)
                held = nullptr;
        }
    }
}

void RBWorldAnchor::hold(RBJoint* joint)
{
    if (holders.find(joint) == notFound)
        holders.insert(joint);
}

void RBWorldAnchor::letGo(RBJoint* joint)
{
    holders.remove(joint);
    // This may delete the anchor, so nothing may use it afterwards.
    deleteIfUnwanted();
}

void RBWorldAnchor::orphan()
{
    orphaned = true;
    if (isInsertedIntoEngine())
        setManaged(false);
    deleteIfUnwanted();
}

void RBWorldAnchor::deleteIfUnwanted()
{
    if (orphaned && holders.isEmpty() && !isInsertedIntoEngine())
        delete this;
}

} // namespace tvk
