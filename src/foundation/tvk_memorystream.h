/// Streams over a `GrowableMemoryBuffer`, which must outlive them. The position is the buffer's own, so streams over
/// one buffer share it. Closing a stream changes nothing but `isOpen`.
#pragma once

#include "foundation/tvk_growablememorybuffer.h"
#include "foundation/tvk_stream.h"

namespace tvk {

class TVK_API MemoryInputStream : public InputStream {
    TVK_ALLOCATED(MemoryInputStream)

public:
    explicit MemoryInputStream(GrowableMemoryBuffer* source) : buffer(source) { open = true; }

    unsigned long getCurrentSeekPosition() override { return buffer->tell(); }
    int seek(unsigned long position) override;
    void close() override { open = false; }
    int read(unsigned char* target, unsigned int length) override { return buffer->read(target, length); }

private:
    GrowableMemoryBuffer* buffer = nullptr;
};

class TVK_API MemoryOutputStream : public OutputStream {
    TVK_ALLOCATED(MemoryOutputStream)

public:
    explicit MemoryOutputStream(GrowableMemoryBuffer* target) : buffer(target) { open = true; }

    unsigned long getCurrentSeekPosition() override { return buffer->tell(); }
    int seek(unsigned long position) override;
    void close() override { open = false; }
    /// Always writes everything, and returns 0.
    int write(unsigned char const* data, unsigned int length) override;

private:
    GrowableMemoryBuffer* buffer = nullptr;
};

} // namespace tvk
