/*
 * Collects text in a growing buffer and hands it to `output` as one terminated string on each
 * flush. Numbers and pointers are formatted first and then take the same path as strings, through
 * `addData`. The `Debug` functions only keep three stream pointers, which may be null and are not
 * deleted here.
 */
#include "foundation/tvk_debugstream.h"

#include "foundation/tvk_memorymanager.h"
#include "foundation/tvk_storage.h"

#include <cfloat>
#include <cinttypes>
#include <cstdio>

namespace tvk {

namespace {

constexpr unsigned int initialCapacity = 1024;

/// Holds "%f" of any double: its integer digits, and to spare a sign, the point, six decimals and the NUL.
constexpr int numberCapacity = DBL_MAX_10_EXP + 32;

DebugStream* infoStream = nullptr;
DebugStream* warningStream = nullptr;
DebugStream* errorStream = nullptr;

char* allocateBuffer(std::uint64_t capacity)
{
    return static_cast<char*>(allocateStorage(capacity, 1, L"DebugStreamData"));
}

template <class... Values>
DebugStream& print(DebugStream& stream, char const* format, Values... values)
{
    char text[numberCapacity];
    std::snprintf(text, sizeof text, format, values...);
    return stream << text;
}

} // namespace

DebugStream::DebugStream() : buffer(allocateBuffer(initialCapacity)), capacity(initialCapacity) {}

DebugStream::~DebugStream()
{
    MemoryManager::deallocate(buffer);
}

DebugStream& DebugStream::operator<<(char character)
{
    addData(&character, 1);
    // Only a newline sent as a single `char` flushes; one inside a string, or sent as an `unsigned
    // char`, stays in the buffer with the rest.
    if (character == '\n')
        flush();
    return *this;
}

DebugStream& DebugStream::operator<<(unsigned char character)
{
    addData(reinterpret_cast<char const*>(&character), 1);
    return *this;
}

DebugStream& DebugStream::operator<<(int value)
{
    return print(*this, "%i", value);
}

DebugStream& DebugStream::operator<<(unsigned int value)
{
    return print(*this, "%u", value);
}

DebugStream& DebugStream::operator<<(float value)
{
    return *this << static_cast<double>(value);
}

DebugStream& DebugStream::operator<<(double value)
{
    return print(*this, "%f", value);
}

DebugStream& DebugStream::operator<<(char const* text)
{
    if (text)
        addData(text, static_cast<unsigned int>(std::strlen(text)));
    return *this;
}

DebugStream& DebugStream::operator<<(unsigned char const* text)
{
    return *this << reinterpret_cast<char const*>(text);
}

DebugStream& DebugStream::operator<<(void const* pointer)
{
    // Not "%p", which brings a "0x" of its own on some systems.
    constexpr int digits = 2 * sizeof pointer;
    // Two digits for each byte, padded with zeros: 16 digits where pointers have 8 bytes.
    return print(*this, "0x%0*" PRIXPTR, digits, reinterpret_cast<std::uintptr_t>(pointer));
}

void DebugStream::flush()
{
    // There is room for the zero because `addData` keeps `used` below `capacity`. The buffer keeps
    // its size after a flush.
    buffer[used] = '\0';
    output(buffer);
    used = 0;
}

void DebugStream::addData(char const* data, unsigned int count)
{
    // The sum is taken in 64 bits so that it cannot wrap. With 1000 bytes used, 23 more make 1024
    // with the terminator, which reaches the first capacity and doubles it to 2048.
    std::uint64_t const withTerminator = std::uint64_t{used} + count + 1;
    if (withTerminator >= capacity) {
        char* const grown = allocateBuffer(2 * withTerminator);
        // Only the bytes in use are carried over, and the old buffer can be released only after
        // that.
        moveElements(grown, buffer, used);
        MemoryManager::deallocate(buffer);
        buffer = grown;
        capacity = static_cast<unsigned int>(2 * withTerminator);
    }
    moveElements(buffer + used, data, count);
    used += count;
}

void Debug::setInfoStream(DebugStream* stream)
{
    infoStream = stream;
}

DebugStream* Debug::getInfoStream()
{
    return infoStream;
}

void Debug::setWarningStream(DebugStream* stream)
{
    warningStream = stream;
}

DebugStream* Debug::getWarningStream()
{
    return warningStream;
}

void Debug::setErrorStream(DebugStream* stream)
{
    errorStream = stream;
}

DebugStream* Debug::getErrorStream()
{
    return errorStream;
}

} // namespace tvk
