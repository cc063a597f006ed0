#include "math/tvk_frame.h"

#include "foundation/tvk_debugstream.h"

namespace tvk {

void Frame::rotate(Vector const& rotation, Point const& pivot)
{
    // Only the change in the pivot's offset moves the origin, so a zero rotation leaves it exactly where it is.
    Vector const localPivot = transformToLocal(pivot);
    Vector const offsetBefore = base.transform(localPivot);
    rotate(rotation);
    origin += offsetBefore - base.transform(localPivot);
}

void Frame::orthonormalize()
{
    Direction const x(base.getColumnVector(0));
    Direction const y(x.getPerpendicularProjection(base.getColumnVector(1)));
    base = x.isZero() || y.isZero() ? Matrix() : Matrix(x, y, Direction(x.cross(y)));
}

DebugStream& operator<<(DebugStream& stream, Frame const& frame)
{
    Matrix const& base = frame.getBase();
    stream << " " << frame.getOrigin() << '\n';
    stream << "{" << base.getRowVector(0) << '\n';
    stream << " " << base.getRowVector(1) << '\n';
    stream << " " << base.getRowVector(2) << "}" << '\n';
    return stream;
}

} // namespace tvk
