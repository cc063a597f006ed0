#pragma once

#include "shapes/tvk_ownedblock.h"
#include "shapes/tvk_rbcustomtrianglemeshgeometry.h"

namespace tvk {

/// Terrain as a regular grid of heights along y, over a rectangle of the x-z plane that is centred on the origin.
/// Each cell is two triangles, which meet on the diagonal from its (x + 1, z) corner to its (x, z + 1) corner.
class TVK_API RBHeightFieldGeometry : public RBCustomTriangleMeshGeometry {
    TVK_ITEM(RBHeightFieldGeometry, RBCustomTriangleMeshGeometry, 2014)

public:
    RBHeightFieldGeometry() = default;
    /// These load at once; after a refusal `getHeightFieldData` is null.
    RBHeightFieldGeometry(float const* heights, int xResolution, int zResolution, float xSize, float zSize);
    RBHeightFieldGeometry(double const* heights, int xResolution, int zResolution, float xSize, float zSize);
    RBHeightFieldGeometry(RBHeightFieldGeometry const&) = delete;
    RBHeightFieldGeometry& operator=(RBHeightFieldGeometry const&) = delete;

    /// Copies the heights, which may be the field's own: the sample of column i and row k is at k * xResolution + i.
    /// Returns false and leaves the field empty for fewer than two samples on an axis, a size that is not positive,
    /// or a value that is not finite. Either way the version advances.
    bool loadGeometry(float const* heights, int xResolution, int zResolution, float xSize, float zSize);
    bool loadGeometry(double const* heights, int xResolution, int zResolution, float xSize, float zSize);

    /// The distance from the first sample to the last.
    float getXSize() const { return xAxis.size; }
    float getZSize() const { return zAxis.size; }
    /// The number of samples; 0 for an empty field.
    unsigned int getXResolution() const { return xAxis.resolution; }
    unsigned int getZResolution() const { return zAxis.resolution; }
    /// Null for an empty field.
    float const* getHeightFieldData() const { return heights.begin(); }
    bool isEmpty() const { return !heights.begin(); }
    float getSample(unsigned int column, unsigned int row) const { return heights[row * xAxis.resolution + column]; }
    Point getSamplePoint(unsigned int column, unsigned int row) const;
    float getMinHeight() const { return minHeight; }
    float getMaxHeight() const { return maxHeight; }

    /// The surface at the point's x and z. The border cells' planes extend for less than one cell beyond the grid;
    /// from there on the height is -FLT_MAX and the normal is the y axis.
    float getHeightAtPoint(Point point) const;
    Direction getNormalAtPoint(Point point) const;

    /// The point in grid units, in which the sample of column i and row k lies at x = i, z = k; y stays as it is.
    Point normalized(Point const& point) const;
    float getHeightAtNormalizedPoint(Point gridPoint) const;
    Direction getNormalAtNormalizedPoint(Point gridPoint) const;
    /// The part [t0, t1] of a segment in grid units that is over the grid; false when there is none.
    bool clip(Point const& a, Point const& b, float& t0, float& t1) const;

    /// Appends the crossings in the order of the segment, with 0 for their data. True when it appended any.
    bool getLineIntersections(Point const& from, Point const& to, Array<float>* ts, Array<Direction>* normals,
                              int* reserved, Array<int>* geometryData, Array<int>* extraGeometryData) const override;
    /// The surface vertically above or below the point, once that is pulled over the grid. Below the grid is inside.
    Point getClosestPoint(Point const& point, bool* inside, Direction* normal, int* reserved, int* geometryData,
                          int* extraGeometryData, ElementInteraction* interaction) const override;
    /// The triangles of cell (i, k) face up, and have the indices 2 * (k * xResolution + i) and the next.
    void collectTriangles(AABB const& box, Array<RBTriangle>* triangles, int* reserved,
                          ElementInteraction* interaction) const override;

private:
    /// One horizontal axis of the grid. In grid units, sample i lies at i.
    struct Axis {
        unsigned int resolution = 0;
        float size = 0.0f;

        /// The grid coordinate of the last sample.
        float getEnd() const { return static_cast<float>(resolution) - 1.0f; }
        float getCellsPerLength() const { return getEnd() / size; }
        bool isUsable() const;
        float toGrid(float coordinate) const;
        float pullOverGrid(float coordinate) const;
        float getSamplePosition(unsigned int sample) const;
        bool reaches(float gridCoordinate) const;
        unsigned int getNearestCell(float gridCoordinate) const;
        unsigned int getCellUnder(float coordinate) const;
    };

    /// The plane of one triangle: its height at the point asked for, and its rise across a cell along x and z.
    struct Facet {
        float height = 0.0f;
        float xRise = 0.0f;
        float zRise = 0.0f;
    };

    template <class Height>
    bool copyHeights(Height const* source, int xResolution, int zResolution, float xSize, float zSize);
    bool refuse();

    // These work in grid units.
    Point clampToGrid(Point const& gridPoint) const;
    bool isOnGrid(Point const& gridPoint) const;
    Facet getFacet(Point const& gridPoint) const;
    float deltaheight(Point const& gridPoint) const;
    bool trace(Point const& a, Point const& b, Array<float>* ts) const;

    OwnedBlock<float> heights;
    Axis xAxis;
    Axis zAxis;
    float minHeight = 0.0f;
    float maxHeight = 0.0f;
};

} // namespace tvk
