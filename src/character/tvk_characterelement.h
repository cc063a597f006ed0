#pragma once

#include "character/tvk_charactergeometry.h"
#include "core/tvk_element.h"

namespace tvk {

class Character;
class RBMaterial;

/// A character's capsules, under one box in the broad phase and with one material. It goes into the `Character` whose
/// bones the capsules span.
class TVK_API CharacterElement : public Element {
    TVK_ITEM(CharacterElement, Element, 8003)

public:
    CharacterElement() = default;
    /// The material stays the caller's.
    explicit CharacterElement(RBMaterial* surface) : material(surface) {}
    CharacterElement(CharacterElement const&) = delete;
    CharacterElement& operator=(CharacterElement const&) = delete;
    ~CharacterElement() override;

    unsigned int getElementId() const override { return CHARACTER_ELEMENT; }

    /// Null while the element is not attached.
    Character* getCharacter() const;
    RBMaterial* getMaterial() const { return material; }
    void setMaterial(RBMaterial* newMaterial) { material = newMaterial; }

    /// A removal moves the last capsule into the gap.
    Array<CharacterGeometry*> const* getGeometries() const { return &geometries; }
    /// Adds a capsule between any two bones, even if there is one already. The body of `bone1` carries it.
    void insertGeometry(Bone* bone1, Bone* bone2, float radius, unsigned int mask);
    /// Deletes every capsule that ends at the bone.
    void removeBoneGeometries(Bone const* bone);

    // These three take the first capsule between the two bones, given in either order, if there is one.
    void removeGeometry(Bone const* boneA, Bone const* boneB);
    void setGeometryCollisionGroupMask(Bone* boneA, Bone* boneB, unsigned int mask);
    /// 0 without such a capsule.
    unsigned int getGeometryCollisionGroupMask(Bone* boneA, Bone* boneB) const;

    /// Finds the nearest capsule along a ray without end, passing over any that contains the origin. False, with the
    /// outputs untouched, when there is none. Any output may be null.
    bool raycast(Point const& origin, Direction const& direction, CharacterGeometry** geometry = nullptr,
                 float* distance = nullptr, Point* point = nullptr, Direction* normal = nullptr) const;

protected:
    /// The box around all capsules, widened by what their bodies can move and turn in the coming step.
    void computeBounds(AABB& bounds) override;
    /// Stops the program when the element enters an engine on an entity that is not a `Character`.
    void onInsert() override;

private:
    friend class Character;

    unsigned int findGeometry(Bone const* boneA, Bone const* boneB) const;
    void deleteGeometry(unsigned int index);
    void noteChangedGeometries();

    Array<CharacterGeometry*> geometries;
    RBMaterial* material = nullptr;
};

/// The element as a `CharacterElement`; null when it is of another class.
inline CharacterElement* asCharacterElement(Element* element)
{
    return element->hasCapability(CharacterElement::classID()) ? static_cast<CharacterElement*>(element) : nullptr;
}

} // namespace tvk
