// The one place where a shape reaches up into the detectors: to create and destroy the cache they keep in it.

#include "detectors/tvk_rbtrianglecache.h"
#include "shapes/tvk_rbcustomtrianglemeshgeometry.h"

namespace tvk {

RBCustomTriangleMeshGeometry::RBCustomTriangleMeshGeometry() : cache(new RBTriangleCache) {}

RBCustomTriangleMeshGeometry::RBCustomTriangleMeshGeometry(RBCustomTriangleMeshGeometry const& other)
    : RBGeometry(other), extent(other.extent), cache(new RBTriangleCache)
{}

RBCustomTriangleMeshGeometry::~RBCustomTriangleMeshGeometry()
{
    delete cache;
}

} // namespace tvk
