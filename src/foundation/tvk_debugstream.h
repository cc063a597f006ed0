#pragma once

#include "foundation/tvk_allocated.h"

namespace tvk {

/// Collects diagnostic text and hands it to the host's `output` a line at a time.
/// Only the character '\n' ends a line; a newline within a text does not.
class TVK_API DebugStream {
    TVK_ALLOCATED(DebugStream)

public:
    DebugStream();
    DebugStream(DebugStream const&) = delete;
    DebugStream& operator=(DebugStream const&) = delete;
    /// Text that was never ended is lost.
    virtual ~DebugStream();

    /// Receives all text since the last call, with the newline if one ended it. `text` is valid during the call.
    virtual void output(char const* text) = 0;

    DebugStream& operator<<(char character);
    DebugStream& operator<<(unsigned char character);
    DebugStream& operator<<(int value);
    DebugStream& operator<<(unsigned int value);
    DebugStream& operator<<(float value);
    DebugStream& operator<<(double value);
    DebugStream& operator<<(char const* text);
    DebugStream& operator<<(unsigned char const* text);
    /// Writes "0x" and all hexadecimal digits of the address.
    DebugStream& operator<<(void const* pointer);

    /// Calls `output` with what has been collected, even if that is nothing.
    void flush();

protected:
    void addData(char const* data, unsigned int count);

private:
    char* buffer = nullptr;
    unsigned int capacity = 0;
    unsigned int used = 0;
};

/// Three process-wide streams for the host's own use: null until it sets them, and never owned or written to here.
class TVK_API Debug {
    TVK_ALLOCATED(Debug)

public:
    static void setInfoStream(DebugStream* stream);
    static DebugStream* getInfoStream();
    static void setWarningStream(DebugStream* stream);
    static DebugStream* getWarningStream();
    static void setErrorStream(DebugStream* stream);
    static DebugStream* getErrorStream();
};

} // namespace tvk
