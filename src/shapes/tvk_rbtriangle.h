#pragma once

#include "foundation/tvk_arraypoolinstance.h"
#include "math/tvk_triangle.h"

namespace tvk {

class RBMaterial;

/// One triangle of a mesh or height field, in that shape's frame, with what the shape attaches to it.
class TVK_API RBTriangle {
    TVK_ALLOCATED(RBTriangle)

public:
    RBTriangle() = default;
    RBTriangle(Point const& a, Point const& b, Point const& c, int shapeIndex, int shapeData, RBMaterial* surface)
        : triangle(a, b, c), index(shapeIndex), material(surface), extraData(shapeData)
    {}

    /// False for a triangle too small or too thin to have a reliable normal.
    static bool isValid(Point const& a, Point const& b, Point const& c);

    Triangle const& getTriangle() const { return triangle; }
    /// The number by which the shape knows the triangle, for as long as the shape's version stays the same.
    int getIndex() const { return index; }
    /// Null when the element's material applies.
    RBMaterial* getMaterial() const { return material; }
    /// The host's own value, which reaches contacts and query results as their extra geometry data.
    int getExtraData() const { return extraData; }

private:
    Triangle triangle;
    int index = 0;
    RBMaterial* material = nullptr;
    int extraData = 0;
};

// The library and its host borrow their triangle arrays from one pool. The members that reach it are named one by
// one, because a DLL would not export the inline members of a whole class.
extern template TVK_API ArrayPoolInstance<RBTriangle, 1>::ArrayPoolInstance();
extern template TVK_API ArrayPoolInstance<RBTriangle, 1>::~ArrayPoolInstance();
extern template TVK_API void ArrayPoolInstance<RBTriangle, 1>::flush(int);

} // namespace tvk
