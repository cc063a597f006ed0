#pragma once

#include "shapecast/tvk_shapecastmodule.h"
#include "shapecast/tvk_shapecastshapes.h"
#include "shapes/tvk_rbshapeelements.h"
#include "support/convex_targets.h"
#include "support/matchers.h"
#include "support/rounding_mode.h"
#include "support/terrain.h"

namespace test {

constexpr tvk::ElementType castTypes[] = {tvk::POINT_CAST_ELEMENT, tvk::SPHERE_CAST_ELEMENT, tvk::CAPSULE_CAST_ELEMENT,
                                          tvk::BOX_CAST_ELEMENT};

inline tvk::Direction const alongX(1, 0, 0);

/// Each but the point reaches 0.5 along its x axis.
inline tvk::ShapeCastElement* makeCastElement(tvk::ElementType type, tvk::Frame const& localFrame = {})
{
    using namespace tvk;
    if (type == POINT_CAST_ELEMENT)
        return new PointShapeCastElement(localFrame);
    if (type == SPHERE_CAST_ELEMENT)
        return new SphereShapeCastElement(localFrame, 0.5f);
    if (type == CAPSULE_CAST_ELEMENT)
        return new CapsuleShapeCastElement(localFrame, 0.2f, 0.6f);
    return new BoxShapeCastElement(localFrame, 1.0f, 0.4f, 0.7f);
}

/// A weightless world that can be cast in.
struct CastWorld : World {
    CastWorld()
    {
        setGravity({});
        add<tvk::ShapeCastModule>();
    }

    tvk::ShapeCast* addCast(tvk::ElementType type, tvk::Frame const& frame = {},
                            tvk::Direction const& direction = alongX, float length = 10,
                            tvk::ShapeCast::ShapeCastMode mode = tvk::ShapeCast::NEAREST_CONTACT)
    {
        auto* const cast = add<tvk::ShapeCast>(frame, direction, length, mode);
        cast->insertElement(makeCastElement(type));
        return cast;
    }

    /// A static body with the triangles, as the library's mesh or as a host's own.
    tvk::RigidBody* addMeshTarget(tvk::ElementType type, MeshData const& data, tvk::Frame const& frame = {})
    {
        tvk::RigidBody* const body = addStaticBody(frame);
        if (type == tvk::TRIANGLE_MESH_ELEMENT)
            attach<tvk::RBTriangleMeshElement>(body, make<Mesh>(data));
        else
            attach<tvk::RBCustomTriangleMeshElement>(body, make<HostMesh>(data));
        return body;
    }

    /// Lets the broad phase see what has changed, and casts.
    bool hits(tvk::ShapeCast* cast)
    {
        step();
        cast->forceUpdate(tvk::ShapeCast::CAST_ALL);
        return cast->hasContact();
    }
};

/// A square of side 2 in the plane x = 0, facing -x. Triangle 0 has the part where z > y.
inline MeshData wallData()
{
    return {{{0, -1, -1}, {0, -1, 1}, {0, 1, 1}, {0, 1, -1}}, {0, 1, 2, 0, 2, 3}};
}

} // namespace test
