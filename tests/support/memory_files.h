/*
 * Puts itself into the global `GFileManager` on construction and the former manager back on
 * destruction, so nested instances must end in reverse order. The texts live in a map, and readers
 * refer to them there.
 */
#pragma once

#include <kwcommon.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace test {

/// Stands in for the host's file manager while it lives, and serves only the texts put into it.
class MemoryFiles : public kwFileMgr {
public:
    MemoryFiles() : hostManager(std::exchange(GFileManager, this)) {}
    MemoryFiles(MemoryFiles const&) = delete;
    ~MemoryFiles() override { GFileManager = hostManager; }

    // Widens the name character by character, which suits plain ASCII names, and creates an empty
    // text if there is none.
    std::string& operator[](std::string const& name) { return files[std::wstring(name.begin(), name.end())]; }

    kwFileReader* CreateFileReader(wchar_t const* path, unsigned int, kwOutputDevice*) override
    {
        // Failed opens count too.
        ++openCount;
        auto const file = files.find(path);
        return file != files.end() ? new Reader(file->second) : nullptr;
    }

    unsigned int openCount = 0;

private:
    struct Reader : kwFileReader {
        explicit Reader(std::string const& text) : text(text) {}

        unsigned int Read(void* buffer, unsigned int length) override
        {
            auto const copied = static_cast<unsigned int>(text.copy(static_cast<char*>(buffer), length, position));
            position += copied;
            return copied;
        }
        unsigned int Tell() override { return position; }
        // Clamping keeps `position` within the text; beyond it, `copy` in `Read` would throw.
        void Seek(unsigned int to) override { position = std::min(to, static_cast<unsigned int>(text.size())); }

        std::string const& text;
        unsigned int position = 0;
    };

    kwFileMgr* hostManager = nullptr;
    std::map<std::wstring, std::string> files;
};

} // namespace test
