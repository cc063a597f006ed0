/// Streams over files. One that is not open reads and writes 0 bytes, is at position 0, and answers `seek` with -1.
#pragma once

#include "foundation/tvk_stream.h"
#include "foundation/tvk_string.h"

#include <cstdio>

class kwFileReader;

namespace tvk {

/// Reads a file through the host's file manager.
class TVK_API FileInputStream : public InputStream {
    TVK_ALLOCATED(FileInputStream)

public:
    /// `isOpen` tells whether the file could be opened. The name goes to the host as it is; `mode` is not used.
    FileInputStream(char const* name, char const* mode);
    FileInputStream(String const& name, char const* mode) : FileInputStream(name.getArray(), mode) {}
    FileInputStream(FileInputStream const&) = delete;
    FileInputStream& operator=(FileInputStream const&) = delete;
    ~FileInputStream() override;

    unsigned long getCurrentSeekPosition() override;
    int seek(unsigned long position) override;
    void close() override;
    int read(unsigned char* buffer, unsigned int length) override;

    /// Keeps up to 256 characters for the host; they play no part in opening a file.
    static void setPath(char const* prefix);
    static char* getPath();

private:
    kwFileReader* reader = nullptr;
};

/// Writes a file through the runtime's buffered output.
class TVK_API FileOutputStream : public OutputStream {
    TVK_ALLOCATED(FileOutputStream)

public:
    /// Opens the path prefix followed by `name`, with `mode` as for `fopen`. `isOpen` tells whether that worked.
    FileOutputStream(char const* name, char const* mode);
    FileOutputStream(String const& name, char const* mode) : FileOutputStream(name.getArray(), mode) {}
    FileOutputStream(FileOutputStream const&) = delete;
    FileOutputStream& operator=(FileOutputStream const&) = delete;
    ~FileOutputStream() override;

    unsigned long getCurrentSeekPosition() override;
    int seek(unsigned long position) override;
    void close() override;
    /// Returns the number of bytes written.
    int write(unsigned char const* data, unsigned int length) override;

    /// Sets the prefix of every name opened from now on, up to 256 characters. A directory needs its closing separator.
    static void setPath(char const* prefix);
    static char* getPath();

private:
    std::FILE* file = nullptr;
};

} // namespace tvk
