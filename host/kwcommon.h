/// What Tovak asks of the game around it: a heap, memory tags, a lock and file reading.
/// This library is a plain implementation for Linux and Windows; a game replaces it with its own.
#pragma once

#include <cstddef>

#if !defined(_WIN32)
#define KW_API __attribute__((visibility("default")))
#elif defined(kwCommon_EXPORTS)
#define KW_API __declspec(dllexport)
#else
#define KW_API __declspec(dllimport)
#endif

/// The host's heap.
class KW_API FMalloc {
public:
    virtual ~FMalloc() = default;

    /// At least `size` bytes, or null. `alignment` is a power of two; Tovak always asks for 8.
    virtual void* Malloc(std::size_t size, unsigned int alignment) = 0;
    /// Accepts null.
    virtual void Free(void* pointer) = 0;
};

/// The heap in use. It serves until the process ends, the destructors of statics included.
KW_API FMalloc* GetMalloc();
/// Puts another heap in its place; null restores the built-in one. Blocks go back to the heap in use at the time.
KW_API void SetMalloc(FMalloc* heap);

/// Names the allocations that this thread makes while the object lives. Tags nest.
class KW_API kwMallocScopedMemoryTag {
public:
    kwMallocScopedMemoryTag(wchar_t const* tag, bool);
    ~kwMallocScopedMemoryTag();
    kwMallocScopedMemoryTag(kwMallocScopedMemoryTag const&) = delete;
    kwMallocScopedMemoryTag& operator=(kwMallocScopedMemoryTag const&) = delete;

    /// This thread's innermost open tag, or the one `depth` levels further out; null when there is none.
    static wchar_t const* GetCurrent(unsigned int depth = 0);

private:
    wchar_t const* tag = nullptr;
    kwMallocScopedMemoryTag const* outer = nullptr;
};

/// A lock for mutual exclusion; it is not recursive.
class KW_API kwThread_Semaphore {
public:
    kwThread_Semaphore();
    ~kwThread_Semaphore();
    kwThread_Semaphore(kwThread_Semaphore const&) = delete;
    kwThread_Semaphore& operator=(kwThread_Semaphore const&) = delete;

    void Lock();
    void UnLock();

private:
    struct Mutex;
    Mutex* mutex = nullptr;
};

/// A wide copy of an 8-bit text: one character for each byte, with the byte's unsigned value.
class KW_API kwString {
public:
    explicit kwString(char const* text);
    ~kwString();
    kwString(kwString const&) = delete;
    kwString& operator=(kwString const&) = delete;

    /// Valid as long as this object.
    wchar_t const* operator*() const { return characters; }

private:
    wchar_t* characters = nullptr;
};

/// Where the host's services report their errors.
class KW_API kwOutputDevice {
public:
    virtual ~kwOutputDevice() = default;
    virtual void Log(wchar_t const* message) = 0;
};

/// An open file. Deleting the reader closes it.
class KW_API kwFileReader {
public:
    virtual ~kwFileReader() = default;

    /// Returns the number of bytes delivered: fewer than `length` only at the end of the file or on an error.
    virtual unsigned int Read(void* buffer, unsigned int length) = 0;
    virtual unsigned int Tell() = 0;
    /// `position` counts from the start of the file.
    virtual void Seek(unsigned int position) = 0;
};

class KW_API kwFileMgr {
public:
    virtual ~kwFileMgr() = default;

    /// A reader that the caller deletes; null, with a message to `errors`, when the file cannot be opened.
    virtual kwFileReader* CreateFileReader(wchar_t const* path, unsigned int flags, kwOutputDevice* errors) = 0;
};

/// The file manager in use; a host may point it at its own. The built-in one opens regular files only.
extern KW_API kwFileMgr* GFileManager;
/// Discards every message.
extern KW_API kwOutputDevice* GNull;
