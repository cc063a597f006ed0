#include "detectors/tvk_rbtrianglemanager.h"

#include "foundation/tvk_scratch.h"

namespace tvk {

template <class T>
void RBTriangleManager<T>::collectTriangles(AABB const& box, float scale, int* reserved)
{
    TVK_ASSERT(geometry);
    if (isOutdated()) {
        clear();
        geometryVersion = geometry->getVersion();
    }

    if (!fetchedBox.contains(box)) {
        fetchedBox = AABB(box.getOrigin(), box.getExtent() * scale);
        ArrayPoolInstance<RBTriangle, 1> triangles;
        geometry->collectTriangles(fetchedBox, triangles.getInstance(), reserved, nullptr);
        updateCache(*triangles);
    }
    geometry->getTriangleCache()->optimize();
}

/// Replaces the held set with the shape's answer: the triangles no longer near leave the cache, those newly near enter
/// it, and a triangle in both keeps its slot and its data. The three sets are kept between calls for their room only.
template <class T>
void RBTriangleManager<T>::updateCache(Array<RBTriangle> const& triangles)
{
    static Set<RBTriangleInstance> newSet(4);
    static FlushableObjectAgent<Set<RBTriangleInstance>> newSetAgent(&newSet);
    static Set<RBTriangleInstance> toRelease(4);
    static FlushableObjectAgent<Set<RBTriangleInstance>> toReleaseAgent(&toRelease);
    static Set<RBTriangleInstance> toLock(4);
    static FlushableObjectAgent<Set<RBTriangleInstance>> toLockAgent(&toLock);

    // A triangle's slot stands for its position in the answer until it is locked; the first of an index counts.
    newSet.clear();
    for (unsigned int position = 0; position < triangles.getCardinality(); ++position)
        newSet.insert({triangles[position].getIndex(), static_cast<int>(position), {}});
    toRelease = instances;
    for (RBTriangleInstance const& instance : newSet)
        toRelease.remove(instance);
    toLock = newSet;
    for (RBTriangleInstance const& instance : instances)
        toLock.remove(instance);
    newSet.clear();

    RBTriangleCache* const cache = geometry->getTriangleCache();
    for (RBTriangleInstance const& instance : toRelease) {
        cache->removeTriangle(instance.slot);
        instances.remove(instance);
    }
    toRelease.clear();
    for (RBTriangleInstance& instance : toLock) {
        instance.slot = cache->insertTriangle(triangles[static_cast<unsigned int>(instance.slot)]);
        instances.insert(instance);
    }
    toLock.clear();
}

template void RBTriangleManager<TriangleDistance>::collectTriangles(AABB const&, float, int*);
template void RBTriangleManager<float>::collectTriangles(AABB const&, float, int*);

} // namespace tvk
