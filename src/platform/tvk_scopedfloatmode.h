#pragma once

#include <cfenv>
#include <cstdint>

namespace tvk {

/// For as long as it lives, the thread computes as a step needs it, whatever mode the host runs in: rounding toward
/// zero, denormals flushed to zero, and no traps. It starts with no exception flag raised and leaves raised those
/// that were raised meanwhile.
class ScopedFloatMode {
public:
    ScopedFloatMode();
    ScopedFloatMode(ScopedFloatMode const&) = delete;
    ScopedFloatMode& operator=(ScopedFloatMode const&) = delete;
    ~ScopedFloatMode();

private:
    std::fenv_t savedEnvironment = {};
    std::uint64_t savedControl = 0;
};

} // namespace tvk
