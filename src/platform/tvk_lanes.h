/// Four floats that are worked on side by side. Each lane gets exactly what the same operation gives a single float.
#pragma once

#include "platform/tvk_plainlanes.h"

#if (defined(__SSE2__) || defined(_M_X64) || defined(_M_IX86)) && !defined(TVK_PLAIN_LANES)
#include "platform/tvk_sse2lanes.h"
#define TVK_NATIVE_LANES sse2
#else
#define TVK_NATIVE_LANES plain
#endif

namespace tvk {

/// These may need an alignment of 16, which is more than `MemoryManager` promises.
using TVK_NATIVE_LANES::LaneMask;
using TVK_NATIVE_LANES::Lanes;

/// The lanes for which `holds(lane)` is true.
template <class Predicate>
LaneMask whereLane(Predicate holds)
{
    return plain::makeLanes<LaneMask>(holds);
}

} // namespace tvk
