#pragma once

#include "core/tvk_item.h"
#include "foundation/tvk_array.h"
#include "math/tvk_direction.h"
#include "math/tvk_point.h"

namespace tvk {

class ElementInteraction;

/// A collision shape. It knows nothing of bodies or the world: an `RBElement` places it, and any number of elements
/// may share it.
///
/// All queries work in the shape's own frame. A crossing of the segment is given by its parameter t in [0, 1], for the
/// point from + t (to - from), and by the outward unit normal there. `geometryData` and `extraGeometryData` name the
/// feature that was hit (a mesh's triangle and that triangle's extra data). Shapes without such features append 0 to
/// the arrays and may leave the single words alone, so start those at 0. `reserved` is passed through untouched. Every
/// output but `t` and `ts` may be null.
class TVK_API RBGeometry : public Item {
    TVK_ITEM_WITHOUT_FACTORY(RBGeometry, Item, 2001)

public:
    /// The crossing nearest to `from`; writes nothing on a miss. The default picks it from `getLineIntersections`,
    /// through arrays that all shapes share, so that function must not call this one.
    virtual bool getLineIntersection(Point const& from, Point const& to, float* t, Direction* normal, int* reserved,
                                     int* geometryData, int* extraGeometryData) const;

    /// Appends every crossing: one entry to each array that is given.
    virtual bool getLineIntersections(Point const& from, Point const& to, Array<float>* ts, Array<Direction>* normals,
                                      int* reserved, Array<int>* geometryData, Array<int>* extraGeometryData) const = 0;

    /// The point of the surface nearest to `point`, from inside too. `interaction` is the caller, or null.
    virtual Point getClosestPoint(Point const& point, bool* inside, Direction* normal, int* reserved, int* geometryData,
                                  int* extraGeometryData, ElementInteraction* interaction) const = 0;

    /// Advances with every change of the shape, which makes detectors and casts drop what they kept of the old one.
    unsigned int getVersion() const { return version; }

protected:
    RBGeometry() = default;
    RBGeometry(RBGeometry const&) = default;
    /// Always moves the version on.
    RBGeometry& operator=(RBGeometry const& other);

    void changeVersion() { ++version; }

    // The checks of the sizes that a host gives a shape, made in every build: each returns the value, or stops the
    // program with `message`, which names the call and the argument.
    /// A length or radius: zero or positive, and finite.
    static float requireSize(float size, char const* message);
    static Vector const& requireFinite(Vector const& value, char const* message);

    /// The output arrays of `getLineIntersections`, kept in step with one another.
    struct Crossings {
        Array<float>* ts = nullptr;
        Array<Direction>* normals = nullptr;
        Array<int>* geometryData = nullptr;
        Array<int>* extraGeometryData = nullptr;

        void append(float t, Direction const& normal, int data = 0, int extraData = 0) const
        {
            ts->insert(t);
            if (normals)
                normals->insert(normal);
            if (geometryData)
                geometryData->insert(data);
            if (extraGeometryData)
                extraGeometryData->insert(extraData);
        }
    };

private:
    unsigned int version = 0;
};

} // namespace tvk
