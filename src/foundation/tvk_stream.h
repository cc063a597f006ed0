#pragma once

#include "foundation/tvk_allocated.h"

namespace tvk {

/// A sequence of bytes with a position in it.
class TVK_API Stream {
    TVK_ALLOCATED(Stream)

public:
    Stream() = default;
    Stream(Stream const&) = default;
    Stream& operator=(Stream const&) = default;
    virtual ~Stream() = default;

    virtual unsigned long getCurrentSeekPosition() = 0;
    /// `position` counts from the start. Returns 0 on success.
    virtual int seek(unsigned long position) = 0;
    virtual bool isOpen() { return open; }
    virtual void close() = 0;

protected:
    bool open = false;
};

class TVK_API InputStream : public Stream {
    TVK_ALLOCATED(InputStream)

public:
    /// Returns the number of bytes delivered, which is 0 at the end.
    virtual int read(unsigned char* buffer, unsigned int length) = 0;

protected:
    InputStream() = default;
};

class TVK_API OutputStream : public Stream {
    TVK_ALLOCATED(OutputStream)

public:
    /// Each kind of stream says what it returns.
    virtual int write(unsigned char const* data, unsigned int length) = 0;

protected:
    OutputStream() = default;
};

} // namespace tvk
