#pragma once

#include "detectors/tvk_rbheightfielddetectorbase.h"

namespace tvk {

/// The corners of a box against a height field. A subclass can test the box's edges against the ridges as well, with
/// `handleEdge`, after this class's `onInteract`.
class TVK_API RBBoxHeightFieldDetector : public RBHeightFieldDetectorBase {
    TVK_ITEM(RBBoxHeightFieldDetector, RBMultipleContactCollisionDetector, 2067)

protected:
    void onInteract(float dt) override;

    /// Whether a grid point is over the grid, or at most a cell beyond its far edges.
    bool clip(Point const& gridPoint) const;
    /// Shortens the segment between two grid points to its part over the grid; false when there is none.
    bool clip(Point& a, Point& b) const;

    /// Makes a contact wherever the segment between two grid points crosses a ridge that is not wholly below it, and is
    /// less than `threshold` above it there. A segment that runs along the grid's columns, rows or diagonals is
    /// skipped.
    void handleEdge(Point const& a, Point const& b, float threshold);
    /// The crossings of the edge that `handleEdge` was last given, each at `height`: with the line x = i at z = j + t,
    /// with the line z = j at x = i + t, and with the diagonal of cell (i, j) at (i + tx, j + tz). A negative fraction
    /// reaches into the cell before.
    void uintercept(int i, int j, float t, float height, float threshold);
    void vintercept(int i, int j, float t, float height, float threshold);
    void dintercept(int i, int j, float tx, float tz, float height, float threshold);

private:
    struct Ridge;

    /// Whether any sample of the cells under the box between two grid points comes within `threshold` of its bottom.
    bool isNearGround(Point const& low, Point const& high, float threshold) const;
    /// A sample's height; beyond the grid, that of the nearest.
    float getHeight(int i, int j) const;
    void interceptGridLine(int acrossAxis, int line, int cell, float t, float height, float threshold);
    void interceptRidge(Ridge const& ridge, float t, Point const& gridPoint, float threshold);

    /// In the field's frame.
    Vector edgeDirection;
};

} // namespace tvk
