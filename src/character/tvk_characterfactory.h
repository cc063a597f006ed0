#pragma once

#include "foundation/tvk_array.h"
#include "foundation/tvk_hashmap.h"
#include "foundation/tvk_set.h"
#include "foundation/tvk_string.h"
#include "math/tvk_frame.h"

namespace tvk {

class Bone;
class Character;
class CharacterJoint;
class RBElement;
class RBMaterial;

/// Builds characters from a description by names, which may be given in any order.
///
/// Letter case does not matter in the name of a parent or of a capsule's bone. It does in the name of the bone that a
/// joint or a rigid-body element is for, and in the name of a capsule's element.
class TVK_API CharacterFactory {
    TVK_ALLOCATED(CharacterFactory)

public:
    /// What the bones' frames and the joints' directions are relative to.
    enum CoordinateType : int { PARENT_COORDINATES, CHARACTER_COORDINATES };

    struct FactoryJoint {
        TVK_ALLOCATED(FactoryJoint)

        enum Type : int { NONE, BALL, HINGE };

        int type = NONE;
        /// A ball's cone direction, or a hinge's axis.
        Direction direction1;
        /// A ball's bone vector, or the direction of a hinge's zero bend if that is given.
        Direction direction2;
        /// A ball's cone angle, twice, or a hinge's least and greatest bend.
        float limit1 = 0;
        float limit2 = 0;
        float damping = 0;
        /// A ball's least and greatest twist.
        float limit3 = 0;
        float limit4 = 0;
    };

    struct RBElementInfo {
        TVK_ALLOCATED_AS(L"\"CharacterFactory::RBElementInfo\"")

        RBElement* element = nullptr;
        bool blockInteractions = false;
    };

    struct FactoryBone {
        TVK_ALLOCATED(FactoryBone)

        String name;
        String parentName;
        /// What the last `computeCharacter` made of this record.
        Bone* bone = nullptr;
        Frame frame;
        float mass = 0;
        FactoryJoint joint;
        bool simulated = true;
        FactoryBone* parent = nullptr;
        Set<FactoryBone*> children;
        Array<RBElementInfo*> rbElements;
    };

    struct FactoryGeometry {
        TVK_ALLOCATED(FactoryGeometry)

        FactoryGeometry(char const* firstBone, char const* secondBone, float capsuleRadius, unsigned int mask,
                        char const* element)
            : bone1Name(firstBone), bone2Name(secondBone), radius(capsuleRadius), collisionGroupMask(mask),
              elementName(element)
        {}

        String bone1Name;
        String bone2Name;
        float radius = 0;
        unsigned int collisionGroupMask = 0;
        String elementName;
    };

    struct FactoryElement {
        TVK_ALLOCATED(FactoryElement)

        FactoryElement(char const* bone, unsigned int layer, RBMaterial* surface)
            : name(bone), interactionLayer(layer), material(surface)
        {}

        String name;
        unsigned int interactionLayer = 0;
        RBMaterial* material = nullptr;
    };

    explicit CharacterFactory(CoordinateType type = PARENT_COORDINATES) : coordinateType(type) {}
    CharacterFactory(CharacterFactory const&) = delete;
    CharacterFactory& operator=(CharacterFactory const&) = delete;
    ~CharacterFactory() { reset(); }

    CoordinateType getCoordinateType() const { return coordinateType; }
    void setCoordinateType(CoordinateType const& type) { coordinateType = type; }

    /// The first bone whose parent is unknown becomes the root, which is always simulated. A bone for which no joint
    /// is set gets a free ball joint.
    void insertBone(char const* name, char const* parentName, Frame frame, float mass, bool simulated);

    /// Joins the bone to its parent; see `CharacterJointBall`. Angles are in radians.
    void setBallJoint(char const* bone, Direction const& coneDirection, Direction const& boneVector,
                      float coneLimitAngle, float minTwist, float maxTwist, float damping);
    void setBallJoint(char const* bone, Direction const& coneDirection, Direction const& boneVector,
                      float coneLimitAngle, float twist, float damping);
    void setBallJoint(char const* bone, float damping);

    /// Joins the bone to its parent; see `CharacterJointHinge`. The bend is measured from the pose described.
    void setHingeJoint(char const* bone, Direction const& axis, float minBend, float maxBend, float damping);
    /// Here the pose described counts as bent already, by the angle about the axis from the line between the parent
    /// and the bone to `reference`.
    void setHingeJoint(char const* bone, Direction const& axis, Direction const& reference, float minBend,
                       float maxBend, float damping);
    void setHingeJoint(char const* bone, Direction const& axis, float damping);

    /// The first character built with that bone takes over the element. Until then it is the caller's to delete.
    void insertRBElement(char const* bone, RBElement* element, bool blockInteractions);
    /// Adds a capsule to the named element, or for an empty name to the character's own.
    void insertGeometry(char const* bone1, char const* bone2, float radius, unsigned int mask,
                        char const* element = "");
    /// Adds a further `CharacterElement`. With a null material it shares the character's default one.
    void insertElement(char const* name, unsigned int interactionLayer, RBMaterial* material);

    /// A new character, which belongs to the caller and is in no engine; null when no bone can be the root.
    Character* computeCharacter();
    /// Forgets the description and the coordinate type.
    void reset();

protected:
    /// The first record of exactly that name, or null.
    FactoryBone* getBone(String const& name) const;

private:
    struct boneIterator {
        /// Makes the bones of a record and of all below it.
        static void buildBones(CharacterFactory* factory, FactoryBone* record);
    };

    void setJoint(char const* bone, FactoryJoint const& joint);
    FactoryBone* linkRecords();
    void buildElement(Character& character, FactoryElement const& record) const;

    /// The two maps hold what was given for bones that have no record yet.
    HashMap<String, Array<RBElementInfo*>*, StringHashFunc> pendingRBElements;
    CoordinateType coordinateType = PARENT_COORDINATES;
    Array<FactoryBone*> bones;
    Array<FactoryGeometry*> geometries;
    Array<FactoryElement*> elements;
    HashMap<String, FactoryJoint*, StringHashFunc> pendingJoints;
};

} // namespace tvk
