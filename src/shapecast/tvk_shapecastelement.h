#pragma once

#include "core/tvk_element.h"
#include "shapecast/tvk_shapecast.h"

namespace tvk {

/// A shape that a `ShapeCast` sweeps. Its bounds cover the whole sweep, so it is paired with all that it may hit.
class TVK_API ShapeCastElement : public Element {
    TVK_ITEM_WITHOUT_FACTORY(ShapeCastElement, Element, 11002)

public:
    ShapeCastElement() = default;
    explicit ShapeCastElement(Frame const& frame)
        : localFrame(requireFinite(frame, "ShapeCastElement::ShapeCastElement: the frame is not finite"))
    {}

    /// Null while the element is not attached.
    ShapeCast* getShapeCast() { return static_cast<ShapeCast*>(getBoundedEntity()); }
    ShapeCast const* getShapeCast() const { return static_cast<ShapeCast const*>(getBoundedEntity()); }

    /// The shape's frame in the cast's. A change neither refits the bounds nor makes the cast dirty; follow it with
    /// `ShapeCast::SYNCHRONIZE_AND_CAST`, or move the cast.
    Frame getLocalFrame() const { return localFrame; }
    void setLocalFrame(Frame const& frame)
    {
        localFrame = requireFinite(frame, "ShapeCastElement::setLocalFrame: the frame is not finite");
    }
    /// The shape's frame in world coordinates, at the start of the sweep.
    Frame getGlobalFrame() const { return getShapeCast()->getFrame().transformToParent(localFrame); }

    /// The outward normal of the shape, at the start of the sweep, for a point on or near its surface.
    virtual Direction getNormalAtLocalPoint(Point const& point) const = 0;
    Direction getNormalAtGlobalPoint(Point const& point) const;

    /// A world box around as much of the sweep as can reach `target`: the element's bounds, unless they are out of
    /// date or run on past the target.
    AABB getBoundsFor(AABB const& target);

    /// Hands a pair's hit to the cast, and returns the cast's answer.
    float noteContact(ShapeCastInteraction* interaction, float length, Point const& point, Vector const& normal,
                      std::intptr_t remoteData, int extraRemoteData, int localData) const;

protected:
    // Each stops the program with `message`, which names the call and the argument, when a shape's size or frame is of
    // no use; each returns the value.
    static float requireSize(float size, char const* message);
    static Point const& requireSize(Point const& halfSizes, char const* message);
    static Frame const& requireFinite(Frame const& frame, char const* message);

    /// Stops the program when the element enters an engine on an entity that is not a `ShapeCast`.
    void onInsert() override;
    /// The box around the whole sweep.
    void computeBounds(AABB& bounds) override;
    /// The box around the shape alone, when it is placed at `frame`.
    virtual void computeBounds(AABB& bounds, Frame const& frame) = 0;

private:
    Frame localFrame;
};

} // namespace tvk
