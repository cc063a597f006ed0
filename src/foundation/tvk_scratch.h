#pragma once

#include "foundation/tvk_flushableobject.h"
#include "foundation/tvk_memorymanager.h"

namespace tvk {

/// For as long as it lives, has `MemoryManager::flush` call the `flush` of the object it watches.
template <class Watched>
class FlushableObjectAgent : public FlushableObject {
    TVK_ALLOCATED(FlushableObjectAgent)

public:
    explicit FlushableObjectAgent(Watched* object) : watched(object) { MemoryManager::registerFlushableObject(this); }
    FlushableObjectAgent(FlushableObjectAgent const&) = delete;
    FlushableObjectAgent& operator=(FlushableObjectAgent const&) = delete;
    ~FlushableObjectAgent() override { MemoryManager::unregisterFlushableObject(this); }

    void flush(int argument) override { watched->flush(argument); }

private:
    Watched* watched = nullptr;
};

/// A function's temporary container, which keeps its storage from call to call until the host flushes:
///
///     static Scratch<Array<Point>> corners;
///
/// The function leaves it empty. It belongs in a .cpp file, where there is one for the whole process.
template <class Container>
class Scratch : public Container {
    FlushableObjectAgent<Container> agent{this};
};

/// Empties a scratch container on every way out of a scope.
template <class Container>
class ScopedClear {
public:
    explicit ScopedClear(Container& scratch) : container(scratch) {}
    ScopedClear(ScopedClear const&) = delete;
    ScopedClear& operator=(ScopedClear const&) = delete;
    ~ScopedClear() { container.clear(); }

private:
    Container& container;
};

} // namespace tvk
