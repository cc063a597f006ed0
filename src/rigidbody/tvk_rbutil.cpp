/*
 * Estimates a body's inertia tensor from the box that spans its shapes, and scales shapes,
 * elements and whole bodies in place. The estimate moves each element's shape into the body's
 * axes, grows one running span by it, and reads the sides of a solid box from the result. The
 * scaling forms nest: a body hands on its elements, an element scales its offset and hands on its
 * geometry, and the geometry form picks the routine for the shape's class. The optional set passes
 * down unchanged through these calls.
 */
#include "rigidbody/tvk_rbutil.h"

#include "foundation/tvk_assert.h"
#include "rigidbody/tvk_rbelement.h"
#include "shapes/tvk_rbboxgeometry.h"
#include "shapes/tvk_rbcapsulegeometry.h"
#include "shapes/tvk_rbconvexpolyhedrongeometry.h"
#include "shapes/tvk_rbheightfieldgeometry.h"
#include "shapes/tvk_rbspheregeometry.h"
#include "shapes/tvk_rbtrianglemeshgeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace tvk {

namespace {

/// The box, in a body's axes, around the shapes of the elements added so far.
class ShapeSpan {
public:
    // The bounds start inverted and the first point sets all three axes at once, so testing x
    // alone is enough. A single point gives a size of 0 but is not empty.
    bool isEmpty() const { return highest.getX() < lowest.getX(); }
    Vector getSize() const { return highest - lowest; }

    void add(RBElement const& element)
    {
        // The private overloads all end in the one for a point, which reads this member, so it
        // must be set before the switch.
        frame = element.getLocalGeometryFrame();
        RBGeometry const* const geometry = element.getGeometry();
        switch (element.getElementId()) {
        case BOX_ELEMENT:
            return add(*static_cast<RBBoxGeometry const*>(geometry));
        case CONVEX_POLYHEDRON_ELEMENT:
            return add(*static_cast<RBConvexPolyhedronGeometry const*>(geometry));
        case SPHERE_ELEMENT:
            return add(Point(), static_cast<RBSphereGeometry const*>(geometry)->getRadius());
        case CAPSULE_ELEMENT:
            return add(*static_cast<RBCapsuleGeometry const*>(geometry));
        case TRIANGLE_MESH_ELEMENT:
            return add(*static_cast<RBTriangleMeshGeometry const*>(geometry));
        case HEIGHT_FIELD_ELEMENT:
            return add(*static_cast<RBHeightFieldGeometry const*>(geometry));
        // Any other kind of element leaves the span as it was, so a body with nothing else counts
        // as empty.
        default:
            return;
        }
    }

private:
    void add(Point const& pointOfShape, float radius = 0.0f)
    {
        // The radius is added after the transform, along the body's axes, because a sphere reaches
        // equally far whichever way its element is turned. With an identity frame, the point (1,
        // 0, 0) and radius 0.5 cover x from 0.5 to 1.5.
        Point const centre = frame.transformToParent(pointOfShape);
        Vector const reach(radius, radius, radius);
        lowest = componentMin(lowest, centre - reach);
        highest = componentMax(highest, centre + reach);
    }

    void add(RBBoxGeometry const& box)
    {
        // Each corner is transformed by itself, so the span also encloses a box that is turned
        // within the body.
        for (Point const& corner : box.getCorners())
            add(corner);
    }

    void add(RBConvexPolyhedronGeometry const& polyhedron)
    {
        for (unsigned int index = 0; index < polyhedron.getVertexCount(); ++index)
            add(polyhedron.getVertex(index)->point);
    }

    void add(RBCapsuleGeometry const& capsule)
    {
        // A capsule is the hull of the spheres at its two ends, so a span that holds both spheres
        // holds all of it.
        add(Point() + capsule.getExtent(), capsule.getRadius());
        add(Point() - capsule.getExtent(), capsule.getRadius());
    }

    void add(RBTriangleMeshGeometry const& mesh)
    {
        for (unsigned int index = 0; index < mesh.getVertexCount(); ++index)
            add(mesh.getVertex(index));
    }

    void add(RBHeightFieldGeometry const& field)
    {
        for (unsigned int row = 0; row < field.getZResolution(); ++row) {
            for (unsigned int column = 0; column < field.getXResolution(); ++column)
                add(field.getSamplePoint(column, row));
        }
    }

    Frame frame;
    Point lowest{FLT_MAX, FLT_MAX, FLT_MAX};
    Point highest{-FLT_MAX, -FLT_MAX, -FLT_MAX};
};

// A sphere, a capsule and a box are each their own mirror image through their centre, so a negative factor scales
// their sizes as its magnitude does.
void scaleShape(RBSphereGeometry& sphere, float factor)
{
    sphere.setRadius(sphere.getRadius() * std::fabs(factor));
}

void scaleShape(RBCapsuleGeometry& capsule, float factor)
{
    capsule.setRadius(capsule.getRadius() * std::fabs(factor));
    // The sign may stay here: a negative factor only swaps the two ends, which lie at plus and
    // minus the extent.
    capsule.setExtent(capsule.getExtent().scale(factor));
}

void scaleShape(RBBoxGeometry& box, float factor)
{
    box.setCorner(box.getCorner().scale(std::fabs(factor)));
}

void scaleShape(RBHeightFieldGeometry& field, float factor)
{
    // The first operand is widened before the multiplication, so that the product is formed in
    // std::size_t and not in unsigned int.
    std::size_t const count = std::size_t{field.getXResolution()} * field.getZResolution();
    auto* const heights = static_cast<float*>(allocateOnHostHeap(count * sizeof(float)));
    if (!heights)
        return;
    std::transform(field.getHeightFieldData(), field.getHeightFieldData() + count, heights,
                   [factor](float height) { return height * factor; });
    // The buffer is freed right after this call, so the field must not go on reading from it.
    field.loadGeometry(heights, static_cast<int>(field.getXResolution()), static_cast<int>(field.getZResolution()),
                       field.getXSize() * factor, field.getZSize() * factor);
    deallocateOnHostHeap(heights);
}

/// Stops the program with one of the messages when there is nothing to scale or no factor to scale it by. A factor of
/// 0 or below is taken as it is.
void requireScaling(void const* target, float factor, char const* nullMessage, char const* factorMessage)
{
    if (!target)
        fatalError(nullMessage);
    if (!std::isfinite(factor))
        fatalError(factorMessage);
}

} // namespace

void RBUtil::computeInertiaTensor(RigidBody* body)
{
    if (!body)
        fatalError("RBUtil::computeInertiaTensor: the body is null");
    ShapeSpan span;
    for (Element const* element : *body->getElements()) {
        // A body's list can hold elements of other kinds; this test is what makes the cast below
        // valid.
        if (element->hasCapability(RBElement::classID()))
            span.add(*static_cast<RBElement const*>(element));
    }
    // Without this exit the inverted bounds would be subtracted, giving infinite sides. The body
    // gets the default tensor instead, the same one that a body built from a mass alone has.
    if (span.isEmpty()) {
        body->setInertiaTensor(InertiaTensor());
        return;
    }

    // A solid box: the moment about one axis is m (a^2 + b^2) / 12, with a and b the other two sides.
    Vector const squares = span.getSize().multiplyComponentWise(span.getSize());
    // The mass is read now, so set it first: a later setMass does not update the tensor. Mass 12
    // and sides 1, 2 and 3 give squares 1, 4 and 9, and so moments of 13, 10 and 5 about x, y and
    // z.
    auto const moment = [&](int a, int b) { return body->getMass() * (squares[a] + squares[b]) / 12.0f; };
    body->setInertiaTensor(InertiaTensor(moment(1, 2), moment(0, 2), moment(0, 1)));
}

void RBUtil::scale(RBGeometry* geometry, float factor, Set<RBGeometry*>* scaled)
{
    requireScaling(geometry, factor, "RBUtil::scale: the geometry is null", "RBUtil::scale: the factor is not finite");
    // Without a set nothing remembers the shape: one that two elements share, scaled by 2 through
    // their body, ends up 4 times as large.
    if (scaled && !scaled->insert(geometry))
        return;

    switch (geometry->getClassID()) {
    case RBSphereGeometry::classID():
        scaleShape(*static_cast<RBSphereGeometry*>(geometry), factor);
        break;
    case RBCapsuleGeometry::classID():
        scaleShape(*static_cast<RBCapsuleGeometry*>(geometry), factor);
        break;
    case RBBoxGeometry::classID():
        scaleShape(*static_cast<RBBoxGeometry*>(geometry), factor);
        break;
    case RBConvexPolyhedronGeometry::classID():
        static_cast<RBConvexPolyhedronGeometry*>(geometry)->scale(factor);
        break;
    case RBTriangleMeshGeometry::classID():
        static_cast<RBTriangleMeshGeometry*>(geometry)->scale(factor);
        break;
    case RBHeightFieldGeometry::classID():
        scaleShape(*static_cast<RBHeightFieldGeometry*>(geometry), factor);
        break;
    default:
        break;
    }
}

void RBUtil::scale(RBElement* element, float factor, Set<RBGeometry*>* scaled)
{
    requireScaling(element, factor, "RBUtil::scale: the element is null", "RBUtil::scale: the factor is not finite");
    Frame placement = element->getLocalGeometryFrame();
    // Only the offset changes; a uniform scale leaves the element's orientation alone. An offset
    // of (1, 0, 0) scaled by 2 becomes (2, 0, 0).
    placement.setOrigin(placement.getOrigin().scale(factor));
    element->setLocalGeometryFrame(placement);
    // The offset belongs to this element, so it has been scaled even when the set makes this call
    // skip a shared geometry.
    scale(element->getGeometry(), factor, scaled);

    // The geometry form knows no body, so the bounds are marked stale from here, once shape and
    // offset are final. An element without a body has none to mark.
    if (RigidBody* const body = element->getRigidBody())
        body->invalidateBounds();
}

void RBUtil::scale(RigidBody* body, float factor, Set<RBGeometry*>* scaled)
{
    // The element form checks the factor again, but only this check catches a bad one when the
    // body has no elements.
    requireScaling(body, factor, "RBUtil::scale: the body is null", "RBUtil::scale: the factor is not finite");
    for (Element* element : *body->getElements()) {
        if (element->hasCapability(RBElement::classID()))
            scale(static_cast<RBElement*>(element), factor, scaled);
    }
}

} // namespace tvk
