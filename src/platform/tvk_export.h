#pragma once

/// Marks a class or function as part of the library's interface; everything else stays hidden.
#if !defined(_WIN32)
#define TVK_API __attribute__((visibility("default")))
#elif defined(tovak_EXPORTS)
#define TVK_API __declspec(dllexport)
#else
#define TVK_API __declspec(dllimport)
#endif
