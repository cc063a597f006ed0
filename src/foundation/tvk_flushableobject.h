#pragma once

#include "foundation/tvk_allocated.h"

namespace tvk {

/// An object that, once registered with `MemoryManager`, gives memory back when the host calls its `flush`.
class TVK_API FlushableObject {
    TVK_ALLOCATED(FlushableObject)

public:
    FlushableObject() = default;
    FlushableObject(FlushableObject const&) = default;
    FlushableObject& operator=(FlushableObject const&) = default;
    /// Does not unregister the object.
    virtual ~FlushableObject() = default;

    /// `argument` is the value the host gave to `MemoryManager::flush`.
    virtual void flush(int argument) = 0;

    /// The object registered before this one.
    FlushableObject* getNextFlushableObject() const { return next; }
    void setNextFlushableObject(FlushableObject* object) { next = object; }

    /// The object registered after this one.
    FlushableObject* getPreviousFlushableObject() const { return previous; }
    void setPreviousFlushableObject(FlushableObject* object) { previous = object; }

private:
    FlushableObject* next = nullptr;
    FlushableObject* previous = nullptr;
};

} // namespace tvk
