#pragma once

#include "foundation/tvk_array.h"

namespace tvk {

/// Recycles heap objects. An object belongs to the caller from `acquire` to `release`, and to the pool otherwise.
template <class T>
class Pool {
    TVK_ALLOCATED(Pool)

public:
    Pool() = default;
    Pool(Pool const&) = delete;
    Pool& operator=(Pool const&) = delete;
    ~Pool() { flush(); }

    /// The number of objects waiting to be reused.
    unsigned int getCardinality() const { return spares.getCardinality(); }

    /// The object released last, as it was left; or a new one.
    T* acquire() { return spares.isEmpty() ? new T : takeLast(); }
    void release(T* object) { spares.insert(object); }

    /// Deletes every waiting object and returns their number.
    unsigned int flush() { return reduce(0, getCardinality()); }

    /// Deletes waiting objects until `keep` remain or `most` are gone, and returns the number deleted.
    unsigned int reduce(unsigned int keep, unsigned int most)
    {
        unsigned int deleted = 0;
        for (; getCardinality() > keep && deleted < most; ++deleted)
            delete takeLast();
        return deleted;
    }

private:
    T* takeLast() { return spares.removeElement(getCardinality() - 1); }

    Array<T*> spares;
};

} // namespace tvk
