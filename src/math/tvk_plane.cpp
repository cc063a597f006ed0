/*
 * Fits a plane through the mean of the points, with the direction in which they vary least as its
 * normal.
 */
#include "math/tvk_plane.h"

#include "math/tvk_principalaxes.h"

namespace tvk {

Plane::Plane(Point const* points, int count)
{
    // The member defaults describe the plane z = 0, so the early exit needs this to end invalid.
    setInvalid();
    if (count < 3)
        return;

    PointSpread const spread(static_cast<unsigned int>(count), [points](unsigned int index) { return points[index]; });
    Point variances;
    Matrix const axes = solveEigen3(spread.scatter.scale(1.0f / static_cast<float>(count)), variances);
    // A failed solve leaves the variances at zero, so it ends invalid too.
    if (variances.getMagnitude() > FLT_EPSILON)
        *this = Plane(spread.mean, axes.getColumnVector(2));
}

Matrix Plane::solveEigen3(Matrix symmetric, Point& eigenvalues)
{
    EigenSystem eigen;
    if (!solveSymmetricEigen(symmetric, eigen))
        return {};

    // The Householder step mirrors the vectors, and so does each exchange; negating one of them mirrors them back.
    bool mirrored = true;
    // Selection sort, largest first: values (1, 3, 2) become (3, 1, 2), then (3, 2, 1).
    for (int place = 0; place < 2; ++place) {
        int largest = place;
        for (int index = place + 1; index < 3; ++index) {
            if (eigen.values[index] > eigen.values[largest])
                largest = index;
        }
        if (largest == place)
            continue;
        swap(eigen.values[place], eigen.values[largest]);
        // Each column must follow its value, since the constructor takes column 2 as the normal.
        for (int row = 0; row < 3; ++row)
            swap(eigen.vectors(row, place), eigen.vectors(row, largest));
        mirrored = !mirrored;
    }
    if (mirrored)
        eigen.vectors.setColumnVector(0, -eigen.vectors.getColumnVector(0));

    eigenvalues = eigen.values;
    return eigen.vectors;
}

} // namespace tvk
