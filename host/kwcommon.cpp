/*
 * Serves the host interface from the C++ runtime and POSIX-style file calls. GetMalloc returns the
 * replacement heap while one is set, and otherwise a built-in heap over malloc. CreateFileReader
 * turns a wide path back into bytes, opens it and wraps the stream in a reader that owns it. The
 * choice of heap is shared by the whole process, whereas each thread has its own chain of open
 * tags.
 */
#include "kwcommon.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SystemHeap : public FMalloc {
public:
    void* Malloc(std::size_t size, unsigned int alignment) override
    {
        // An alignment above two pointers, 16 bytes on a 64-bit system, gets null, because malloc
        // does not promise it. A size of 0 becomes 1, since malloc(0) may return null and would
        // then look like a failure.
        return alignment <= guaranteedAlignment ? std::malloc(std::max<std::size_t>(size, 1)) : nullptr;
    }

    void Free(void* pointer) override { std::free(pointer); }

private:
    static constexpr std::size_t guaranteedAlignment = 2 * sizeof(void*);
};

class NullDevice : public kwOutputDevice {
public:
    void Log(wchar_t const*) override {}
};

/// Reads through the runtime's buffered streams, so that a parser may ask for one byte at a time.
class FileReader : public kwFileReader {
public:
    explicit FileReader(std::FILE* file) : file(file) {}
    ~FileReader() override { std::fclose(file); }
    FileReader(FileReader const&) = delete;
    FileReader& operator=(FileReader const&) = delete;

    unsigned int Read(void* buffer, unsigned int length) override
    {
        return static_cast<unsigned int>(std::fread(buffer, 1, length, file));
    }

    // ftello returns -1 on failure; the clamp reports 0 instead of letting it wrap to a huge
    // unsigned position.
    unsigned int Tell() override { return static_cast<unsigned int>(std::max<off_t>(ftello(file), 0)); }
    void Seek(unsigned int position) override { fseeko(file, position, SEEK_SET); }

private:
    std::FILE* file = nullptr;
};

#ifdef _WIN32
constexpr int readOnlyFlags = O_RDONLY | O_BINARY;
#else
// Without O_NONBLOCK, opening a pipe waits for a writer before it can be refused.
constexpr int readOnlyFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
#endif

std::FILE* openRegularFile(wchar_t const* path)
{
    // Undoes kwString, so the system gets the host's own bytes whatever their encoding.
    std::string bytes;
    for (; *path; ++path) {
        // Such a character cannot have come from a single byte. Cutting it down could name a
        // different file, so the path is refused.
        if (static_cast<unsigned int>(*path) > 0xFF)
            return nullptr;
        bytes += static_cast<char>(*path);
    }

    int const descriptor = open(bytes.c_str(), readOnlyFlags);
    if (descriptor < 0)
        return nullptr;
    // The check is made on the open descriptor, not on the path, so the file tested is the one
    // that is read.
    struct stat status = {};
    std::FILE* const file =
        fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) ? fdopen(descriptor, "rb") : nullptr;
    // fdopen takes over the descriptor only when it succeeds; after a refusal or a failure it must
    // be closed here.
    if (!file)
        close(descriptor);
    return file;
}

class FileManager : public kwFileMgr {
public:
    kwFileReader* CreateFileReader(wchar_t const* path, unsigned int /*flags*/, kwOutputDevice* errors) override
    {
        if (std::FILE* const file = openRegularFile(path))
            return new FileReader(file);
        if (errors)
            errors->Log((L"Cannot open " + std::wstring(path)).c_str());
        return nullptr;
    }
};

FMalloc* replacementHeap = nullptr;
thread_local kwMallocScopedMemoryTag const* innermostTag = nullptr;
FileManager fileManager;
NullDevice nullDevice;

} // namespace

kwFileMgr* GFileManager = &fileManager;
kwOutputDevice* GNull = &nullDevice;

FMalloc* GetMalloc()
{
    // Never destroyed: statics free their memory at exit in an order that nobody controls.
    alignas(SystemHeap) static unsigned char storage[sizeof(SystemHeap)];
    // Placement new into static storage registers no destructor, and the language runs this
    // initialisation once even if several threads arrive together.
    static FMalloc* const systemHeap = new (storage) SystemHeap;
    return replacementHeap ? replacementHeap : systemHeap;
}

void SetMalloc(FMalloc* heap)
{
    replacementHeap = heap;
}

// The open tags form a linked list through the objects themselves, so they must close in reverse
// order on the thread that opened them.
kwMallocScopedMemoryTag::kwMallocScopedMemoryTag(wchar_t const* tag, bool) : tag(tag), outer(innermostTag)
{
    innermostTag = this;
}

kwMallocScopedMemoryTag::~kwMallocScopedMemoryTag()
{
    innermostTag = outer;
}

wchar_t const* kwMallocScopedMemoryTag::GetCurrent(unsigned int depth)
{
    kwMallocScopedMemoryTag const* scope = innermostTag;
    for (; scope && depth > 0; --depth)
        scope = scope->outer;
    return scope ? scope->tag : nullptr;
}

struct kwThread_Semaphore::Mutex : std::mutex {};

kwThread_Semaphore::kwThread_Semaphore() : mutex(new Mutex) {}

kwThread_Semaphore::~kwThread_Semaphore()
{
    delete mutex;
}

void kwThread_Semaphore::Lock()
{
    mutex->lock();
}

void kwThread_Semaphore::UnLock()
{
    mutex->unlock();
}

kwString::kwString(char const* text)
{
    std::size_t const length = text ? std::strlen(text) : 0;
    characters = new wchar_t[length + 1]();
    // Going through unsigned char keeps byte 0xE9 at 0xE9. A negative char would widen to a value
    // that openRegularFile refuses.
    std::copy_n(reinterpret_cast<unsigned char const*>(text), length, characters);
}

kwString::~kwString()
{
    delete[] characters;
}
