#pragma once

#include "detectors/tvk_rbmultiplecontactcollisiondetector.h"
#include "shapes/tvk_rbheightfieldgeometry.h"

namespace tvk {

/// The base of the detectors that read a height field's samples directly. They test only a few points or spheres of
/// the other shape and keep no triangles, so they are cheaper than the mesh detectors but let a ridge pass between
/// those points. No module registers them: a host that wants one puts it in the place of the mesh detector for that
/// pair.
///
/// The field becomes element 2, so normals point into the ground. A grid point is a point in the field's grid units:
/// x and z count cells from the first sample, and y is the field's own.
class TVK_API RBHeightFieldDetectorBase : public RBMultipleContactCollisionDetector {
protected:
    RBHeightFieldDetectorBase() = default;

    void onInsert() override;

    /// Reads the field's frame and cell sizes, either of which may have changed since the last step. False for an
    /// empty field, with which nothing below may be used.
    bool update();

    RBHeightFieldGeometry const& getField() const { return *getGeometry2<RBHeightFieldGeometry>(); }
    /// A cell's sides in x and z, with 1 in y: the factors that take grid units to lengths.
    Vector const& getCellSize() const { return cellSize; }
    /// The frame of element 1's shape, in the field's frame.
    Frame getShapeFrame() const { return fieldFrame.transformToLocal(getRBElement1()->getGlobalGeometryFrame()); }
    /// The height above the surface from which a point of the shape is in contact: the margin, plus the body's fall in
    /// this step.
    float getThreshold(float dt) const;

    /// Makes a contact if the grid point is over the grid and less than `threshold` above the surface.
    void handlePoint(Point const& gridPoint, float threshold);
    /// Makes a contact at a grid point that is `gap` vertically above a surface. `normal` is that surface's upward
    /// normal in the field's frame, of any length.
    void addContactPoint(Point const& gridPoint, Vector const& normal, float gap, float threshold);

    /// Makes a contact for each point of the cells under a sphere that is within its reach. The centre is in the
    /// field's frame.
    void handleSphere(Point const& centre, float radius, float dt);

private:
    /// Writes the points that the cell offers a sphere, in the field's frame, and returns their number.
    int closestPoints(unsigned int column, unsigned int row, Point const& centre, Point (&points)[2]) const;
    /// Whether a point on the cell's low side in x, its low side in z or the sample between them is the surface's
    /// nearest to the centre there. The flags tell which side the centre lies past.
    bool isNearestOnRim(Point const& rimPoint, Point const& centre, unsigned int column, unsigned int row, bool isPastX,
                        bool isPastZ) const;
    void handleSurfacePoint(Point const& surfacePoint, Point const& centre, float radius, float dt);
    /// `surface` is the field's surface straight above the centre, and `up` its normal there, in the field's frame.
    void liftOut(Point const& surface, Direction const& up, Point const& centre, float radius);

    Frame fieldFrame;
    Vector cellSize;
};

} // namespace tvk
