#pragma once

#include "platform/tvk_export.h"

namespace tvk {

/// Writes one line to the standard error stream and stops the program.
[[noreturn]] TVK_API void fatalError(char const* message);

[[noreturn]] TVK_API void assertionFailed(char const* condition, char const* file, int line);

} // namespace tvk

/// Names a broken precondition in debug builds. In release builds the condition is not evaluated.
#ifdef NDEBUG
#define TVK_ASSERT(condition) static_cast<void>(sizeof(!(condition)))
#else
#define TVK_ASSERT(condition) ((condition) ? void() : ::tvk::assertionFailed(#condition, __FILE__, __LINE__))
#endif
