/*
 * Writes a frame as a 4x4 matrix for the host, in float or double through one shared template, and
 * picks hash capacities from a prime table.
 */
#include "math/tvk_util.h"

#include "math/tvk_frame.h"

namespace tvk {
namespace {

// Must stay in ascending order, because `getLargerPrime` returns the first entry that exceeds its
// argument.
constexpr unsigned int hashPrimes[] = {53,        97,        193,       389,       769,       1543,     3079,
                                       6151,      12289,     24593,     49157,     98317,     196613,   393241,
                                       786433,    1572869,   3145739,   6291469,   12582917,  25165843, 50331653,
                                       100663319, 201326611, 402653189, 805306457, 1610612741};

template <class Scalar>
void writeHomogeneousMatrix(Scalar* out, Frame const& frame)
{
    // `out` is captured by reference, so each call goes on where the last one stopped.
    auto const writeColumn = [&out](Vector const& v, float weight) {
        for (int row = 0; row < 3; ++row)
            *out++ = v[row];
        *out++ = weight;
    };
    for (int column = 0; column < 3; ++column)
        writeColumn(frame.getBase().getColumnVector(column), 0.0f);
    // Weight 1 makes the origin a translation, in elements 12 to 14.
    writeColumn(frame.getOrigin(), 1.0f);
}

} // namespace

void Util::createGLMatrixf(float* out, Frame const& frame)
{
    writeHomogeneousMatrix(out, frame);
}

void Util::createGLMatrixd(double* out, Frame const& frame)
{
    writeHomogeneousMatrix(out, frame);
}

unsigned int Util::getLargerPrime(unsigned int n)
{
    for (unsigned int prime : hashPrimes) {
        // Strictly greater: 53 gives 97, not 53.
        if (prime > n)
            return prime;
    }
    return n;
}

} // namespace tvk
