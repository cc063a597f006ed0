#pragma once

#include "foundation/tvk_stream.h"

namespace tvk {

/// Reads a NUL-terminated text, which the caller keeps alive. A null text is empty.
class TVK_API StringInputStream : public InputStream {
    TVK_ALLOCATED(StringInputStream)

public:
    explicit StringInputStream(char const* source) : text(source ? source : "") {}

    unsigned long getCurrentSeekPosition() override { return position; }
    /// Goes no further than the end of the text. Returns 0.
    int seek(unsigned long newPosition) override;
    bool isOpen() override { return true; }
    void close() override {}
    int read(unsigned char* buffer, unsigned int count) override;

private:
    unsigned int position = 0;
    char const* text = "";
};

} // namespace tvk
