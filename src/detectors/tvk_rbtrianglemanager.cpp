#include "detectors/tvk_rbtrianglemanager.h"

#include <algorithm>

namespace tvk {

namespace {

/// One instance for each index among `triangles`, in order, whose slot is the position of its first occurrence.
template <class Instance>
void listByIndex(Array<RBTriangle> const& triangles, Array<Instance>& instances)
{
    for (unsigned int position = 0; position < triangles.getCardinality(); ++position)
        instances.insert({triangles[position].getIndex(), static_cast<int>(position), {}});

    std::sort(instances.begin(), instances.end(),
              [](Instance const& a, Instance const& b) { return a.index != b.index ? a < b : a.slot < b.slot; });
    Instance const* const end = std::unique(instances.begin(), instances.end(),
                                            [](Instance const& a, Instance const& b) { return a.index == b.index; });
    instances.resize(static_cast<unsigned int>(end - instances.begin()));
}

} // namespace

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

/// Merges the shape's answer with the held set: a triangle in both keeps its slot and its data.
template <class T>
void RBTriangleManager<T>::updateCache(Array<RBTriangle> const& triangles)
{
    static Scratch<Array<RBTriangleInstance>> newSet;
    listByIndex<RBTriangleInstance>(triangles, newSet);

    RBTriangleCache* const cache = geometry->getTriangleCache();
    RBTriangleInstance const* held = instances.begin();
    for (RBTriangleInstance& instance : newSet) {
        for (; held != instances.end() && *held < instance; ++held)
            cache->removeTriangle(held->slot);
        if (held != instances.end() && held->index == instance.index)
            instance = *held++;
        else
            instance.slot = cache->insertTriangle(triangles[static_cast<unsigned int>(instance.slot)]);
    }
    for (; held != instances.end(); ++held)
        cache->removeTriangle(held->slot);

    instances.clear();
    for (RBTriangleInstance const& instance : newSet)
        instances.insert(instance);
    newSet.clear();
}

template void RBTriangleManager<TriangleDistance>::collectTriangles(AABB const&, float, int*);
template void RBTriangleManager<float>::collectTriangles(AABB const&, float, int*);

} // namespace tvk
