/// The four shapes that can be cast, each about the origin of its element's frame. `support` gives a shape's farthest
/// point along a direction, in that frame, and does not use the hint.
#pragma once

#include "shapecast/tvk_shapecastelement.h"

namespace tvk {

/// Makes the cast a ray.
class TVK_API PointShapeCastElement : public ShapeCastElement {
    TVK_ITEM(PointShapeCastElement, ShapeCastElement, 11004)

public:
    PointShapeCastElement() = default;
    explicit PointShapeCastElement(Frame const& frame) : ShapeCastElement(frame) {}

    unsigned int getElementId() const override { return POINT_CAST_ELEMENT; }
    Direction getNormalAtLocalPoint(Point const& point) const override { return Direction(point); }

protected:
    void computeBounds(AABB& bounds, Frame const& frame) override;
};

class TVK_API SphereShapeCastElement : public ShapeCastElement {
    TVK_ITEM(SphereShapeCastElement, ShapeCastElement, 11005)

public:
    SphereShapeCastElement() = default;
    explicit SphereShapeCastElement(float sphereRadius)
        : radius(requireSize(
              sphereRadius,
              "SphereShapeCastElement::SphereShapeCastElement: the radius must be zero or positive, and finite"))
    {}
    SphereShapeCastElement(Frame const& frame, float sphereRadius)
        : ShapeCastElement(
              requireFinite(frame, "SphereShapeCastElement::SphereShapeCastElement: the frame is not finite")),
          radius(requireSize(
              sphereRadius,
              "SphereShapeCastElement::SphereShapeCastElement: the radius must be zero or positive, and finite"))
    {}

    float const& getRadius() const { return radius; }

    unsigned int getElementId() const override { return SPHERE_CAST_ELEMENT; }
    Direction getNormalAtLocalPoint(Point const& point) const override { return Direction(point); }
    Point support(Vector const& direction, Point const& /*hint*/) const { return direction.normalize() * radius; }

protected:
    void computeBounds(AABB& bounds, Frame const& frame) override;

private:
    float radius = 0.0f;
};

/// Lies along the x axis. Its length is that of the core segment, without the caps.
class TVK_API CapsuleShapeCastElement : public ShapeCastElement {
    TVK_ITEM(CapsuleShapeCastElement, ShapeCastElement, 11006)

public:
    CapsuleShapeCastElement() = default;
    CapsuleShapeCastElement(float capsuleRadius, float coreLength)
        : radius(requireSize(
              capsuleRadius,
              "CapsuleShapeCastElement::CapsuleShapeCastElement: the radius must be zero or positive, and finite")),
          length(requireSize(
              coreLength,
              "CapsuleShapeCastElement::CapsuleShapeCastElement: the length must be zero or positive, and finite"))
    {}
    CapsuleShapeCastElement(Frame const& frame, float capsuleRadius, float coreLength)
        : ShapeCastElement(
              requireFinite(frame, "CapsuleShapeCastElement::CapsuleShapeCastElement: the frame is not finite")),
          radius(requireSize(
              capsuleRadius,
              "CapsuleShapeCastElement::CapsuleShapeCastElement: the radius must be zero or positive, and finite")),
          length(requireSize(
              coreLength,
              "CapsuleShapeCastElement::CapsuleShapeCastElement: the length must be zero or positive, and finite"))
    {}

    float const& getRadius() const { return radius; }
    float const& getLength() const { return length; }

    unsigned int getElementId() const override { return CAPSULE_CAST_ELEMENT; }
    Direction getNormalAtLocalPoint(Point const& point) const override;
    /// A direction across the axis picks the cap on the positive side.
    Point support(Vector const& direction, Point const& /*hint*/) const
    {
        Point const coreEnd(direction.getX() < 0.0f ? -0.5f * length : 0.5f * length, 0.0f, 0.0f);
        return coreEnd + direction.normalize() * radius;
    }

protected:
    void computeBounds(AABB& bounds, Frame const& frame) override;

private:
    float radius = 0.0f;
    float length = 0.0f;
};

/// The corner's coordinates are the half sizes; the sizes are whole sides.
class TVK_API BoxShapeCastElement : public ShapeCastElement {
    TVK_ITEM(BoxShapeCastElement, ShapeCastElement, 11007)

public:
    BoxShapeCastElement() = default;
    explicit BoxShapeCastElement(Point const& halfSizes)
        : corner(requireSize(
              halfSizes,
              "BoxShapeCastElement::BoxShapeCastElement: the half sizes must be zero or positive, and finite"))
    {}
    BoxShapeCastElement(Frame const& frame, Point const& halfSizes)
        : ShapeCastElement(requireFinite(frame, "BoxShapeCastElement::BoxShapeCastElement: the frame is not finite")),
          corner(requireSize(
              halfSizes,
              "BoxShapeCastElement::BoxShapeCastElement: the half sizes must be zero or positive, and finite"))
    {}
    BoxShapeCastElement(float xSize, float ySize, float zSize) : BoxShapeCastElement(Frame(), xSize, ySize, zSize) {}
    BoxShapeCastElement(Frame const& frame, float xSize, float ySize, float zSize)
        : BoxShapeCastElement(frame, Point(xSize, ySize, zSize).scale(0.5f))
    {}

    float getXSize() const { return 2.0f * corner.getX(); }
    float getYSize() const { return 2.0f * corner.getY(); }
    float getZSize() const { return 2.0f * corner.getZ(); }
    Point const& getCorner() const { return corner; }

    unsigned int getElementId() const override { return BOX_CAST_ELEMENT; }
    /// The normal of the face that the point is nearest to, in proportion to the box's sizes; of equals, the first.
    Direction getNormalAtLocalPoint(Point const& point) const override;
    /// A zero component picks the positive side.
    Point support(Vector const& direction, Point const& /*hint*/) const
    {
        return Point(direction.getX() < 0.0f ? -corner.getX() : corner.getX(),
                     direction.getY() < 0.0f ? -corner.getY() : corner.getY(),
                     direction.getZ() < 0.0f ? -corner.getZ() : corner.getZ());
    }

protected:
    void computeBounds(AABB& bounds, Frame const& frame) override;

private:
    Point corner;
};

} // namespace tvk
