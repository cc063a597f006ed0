#include "detectors/tvk_rbconvexpolyhedroncustomtrianglemeshdetector.h"

#include "detectors/tvk_trianglepolyhedron.h"
#include "detectors/tvk_triangleprism.h"
#include "gjk/tvk_gjk.h"
#include "shapes/tvk_shapeadapters.h"

namespace tvk {

namespace {

constexpr unsigned int iterationsPerVertex = 3;

/// The point that lies farthest out on one side of a triangle's plane.
struct Protrusion {
    void consider(Point const& candidate, float candidateHeight)
    {
        if (candidateHeight > height) {
            point = candidate;
            height = candidateHeight;
        }
    }

    Point point;
    /// 0 while no point has been found on this side.
    float height = 0.0f;
};

} // namespace

void RBConvexPolyhedronCustomTriangleMeshDetector::onInsert()
{
    RBCustomTriangleMeshCollisionDetector::onInsert();
    supportHint = getGeometry2<RBConvexPolyhedronGeometry>()->getStartingSupport();
}

void RBConvexPolyhedronCustomTriangleMeshDetector::onInteract(float dt)
{
    RBConvexPolyhedronGeometry const* const polyhedron = getGeometry2<RBConvexPolyhedronGeometry>();
    if (polyhedron->isEmpty()) {
        getTriangleContactManager()->clear();
        return;
    }

    RBCustomTriangleMeshCollisionDetector::onInteract(dt);
    OBB const bounds = polyhedron->getOBB();
    Point const centre = getObjectInTriangleFrame().transformToParent(bounds.getOrigin());
    float const epsilon = getCollisionEpsilon();
    float const reach = (bounds.getExtent() + Vector(epsilon, epsilon, epsilon) * 2.0f).getLength();

    GJKSolver<RBConvexPolyhedronAdapter, GJKAdapter<TrianglePolyhedron>> gjk(
        getObjectFrame(), getTriangleFrame(), polyhedron, nullptr, supportHint, Point(),
        gjkIterationLimit(iterationsPerVertex * polyhedron->getVertexCount()), false);
    // Once its centre and a vertex are in a field, the triangles beside the polyhedron would push it sideways: those
    // over the vertices alone lift it, as a slab does. A polyhedron that the ground pierces with no vertex in it is
    // held by the faces.
    bool isSunk = false;
    if (isInsideField(bounds.getOrigin())) {
        for (unsigned int index = 0; index < polyhedron->getVertexCount() && !isSunk; ++index)
            isSunk = isInsideField(polyhedron->getVertex(index)->point);
    }
    while (RBCachedTriangle const* const cached = getNextTriangle()) {
        if (isSunk) {
            for (unsigned int index = 0; index < polyhedron->getVertexCount(); ++index)
                liftOutOfField(cached->getRBTriangle().getTriangle(), polyhedron->getVertex(index)->point);
            continue;
        }
        TrianglePolyhedron const nearPart(cached->getRBTriangle(), centre, reach);
        gjk.restart(polyhedron, &nearPart, supportHint, Point(), true);
        supportHint = *gjk.getSupportA();
        if (gjk.isIntersecting()) {
            reportOverlap(*cached, *polyhedron);
        } else {
            Point pointOnPolyhedron;
            Point pointOnMesh;
            gjk.getClosestPoints(pointOnPolyhedron, pointOnMesh);
            if (Direction const normal(-gjk.getSeparation()); !pushesIntoField(normal))
                reportSeparation(pointOnMesh, pointOnPolyhedron, normal);
        }
    }
    finish();
}

void RBConvexPolyhedronCustomTriangleMeshDetector::reportOverlap(RBCachedTriangle const& cached,
                                                                 RBConvexPolyhedronGeometry const& polyhedron)
{
    Triangle const& meshTriangle = cached.getRBTriangle().getTriangle();
    Frame const& polyhedronInMesh = getObjectInTriangleFrame();
    Point const v0 = polyhedronInMesh.transformToLocal(meshTriangle.getVertex(0));
    Point const v1 = polyhedronInMesh.transformToLocal(meshTriangle.getVertex(1));
    Point const v2 = polyhedronInMesh.transformToLocal(meshTriangle.getVertex(2));
    Triangle const triangle(v0, v1, v2);
    Plane const face = triangle.getPlane();
    Direction const up = face.getNormal();
    TrianglePrism const prism(triangle);

    Protrusion above;
    Protrusion below;
    // How far the overlap reaches in from each side of the prism.
    float reachesIn[] = {0.0f, 0.0f, 0.0f};
    for (unsigned int index = 0; index < polyhedron.getEdgeCount(); ++index) {
        RBConvexPolyhedronGeometry::Edge const* const edge = polyhedron.getEdge(index);
        Point ends[] = {edge->vertex1->point, edge->vertex2->point};
        if (!prism.clip(ends[0], ends[1]))
            continue;
        for (Point const& end : ends) {
            float const height = face.getNormalProjection(end);
            above.consider(end, height);
            below.consider(end, -height);
            for (int side = 0; side < 3; ++side)
                reachesIn[side] = max(reachesIn[side], -prism.sides[side].getNormalProjection(end));
        }
    }

    // An overlap within the margin of an edge that a neighbour shares is the neighbour's to hold: this triangle's
    // normal, turned away from the neighbour's, would throw the polyhedron across the edge. The sides of the prism
    // run along the edges V2 V0, V0 V1 and V1 V2.
    constexpr int edgeOfSide[] = {1, 0, 2};
    for (int side = 0; side < 3; ++side) {
        if (!isSunkBelow(reachesIn[side]) && isEdgeShared(cached, edgeOfSide[side]))
            return;
    }

    // Over one triangle of a slope, the part of the polyhedron in the triangle's prism may lie mostly on the far side
    // of the surface from its centre.
    bool isMostlyAbove = below.height < above.height;
    // Only a polyhedron sunk below the surface leaves it as from a slab; one that touches it keeps the side on which
    // it sticks out less.
    if (int const slabSide = findSlabSide(cached, polyhedronInMesh.transformToParent(polyhedron.getOBB().getOrigin()));
        slabSide != 0 && isSunkBelow(slabSide > 0 ? below.height : above.height))
        isMostlyAbove = slabSide > 0;
    Protrusion const& lesser = isMostlyAbove ? below : above;
    if (lesser.height == 0.0f || above.height == below.height)
        return;

    Point const point = getObjectFrame().transformToParent(lesser.point);
    Direction const normal = getObjectFrame().transformToParent(isMostlyAbove ? up : -up);
    if (pushesIntoField(normal))
        return;
    // As for shapes that are apart, each side wears a quarter of the margin, so that a sunken polyhedron rises to where
    // one placed gently rests.
    float const quarterEpsilon = 0.25f * getCollisionEpsilon();
    reportClosestPoint(point + normal.scale(quarterEpsilon + lesser.height), point - normal.scale(quarterEpsilon),
                       normal);
}

void projectTriangleOntoAxis(Vector const& axis, Triangle const& triangle, float& low, float& high)
{
    low = axis.dot(triangle.support(-axis));
    high = axis.dot(triangle.support(axis));
}

void projectOBBOntoAxis(Vector const& axis, OBB const& box, float& low, float& high)
{
    float const centre = axis.dot(box.getOrigin());
    float const radius = box.getBase().transformTransposed(axis).abs().dot(box.getExtent());
    low = centre - radius;
    high = centre + radius;
}

bool triangleOBBOverlap(Triangle const& triangle, OBB const& box)
{
    auto const separates = [&](Vector const& axis) {
        float triangleLow = 0.0f, triangleHigh = 0.0f, boxLow = 0.0f, boxHigh = 0.0f;
        projectTriangleOntoAxis(axis, triangle, triangleLow, triangleHigh);
        projectOBBOntoAxis(axis, box, boxLow, boxHigh);
        return triangleHigh < boxLow || boxHigh < triangleLow;
    };

    Vector const edges[] = {triangle.getEdge0(), triangle.getEdge1(), triangle.getEdge1() - triangle.getEdge0()};
    if (separates(edges[0].cross(edges[1])))
        return false;
    for (int axis = 0; axis < 3; ++axis) {
        Vector const boxAxis = box.getBase().getColumnVector(axis);
        if (separates(boxAxis))
            return false;
        for (Vector const& edge : edges) {
            if (separates(boxAxis.cross(edge)))
                return false;
        }
    }
    return true;
}

} // namespace tvk
