#include "foundation/tvk_filestream.h"

#include <algorithm>
#include <climits>
#include <kwcommon.h>

namespace tvk {

namespace {

constexpr int seekFailed = -1;
/// The most that one read or write can report.
constexpr unsigned int longestTransfer = INT_MAX;
constexpr int longestPrefix = 256;

using PathPrefix = char[longestPrefix + 1];

PathPrefix inputPrefix = {};
PathPrefix outputPrefix = {};

void setPrefix(PathPrefix& prefix, char const* text)
{
    int length = 0;
    for (; text && length < longestPrefix && text[length]; ++length)
        prefix[length] = text[length];
    prefix[length] = '\0';
}

} // namespace

FileInputStream::FileInputStream(char const* name, char const* /*mode*/)
    : reader(GFileManager->CreateFileReader(*kwString(name), 0, GNull))
{
    open = reader != nullptr;
}

FileInputStream::~FileInputStream()
{
    FileInputStream::close();
}

unsigned long FileInputStream::getCurrentSeekPosition()
{
    return reader ? reader->Tell() : 0;
}

int FileInputStream::seek(unsigned long position)
{
    auto const offset = static_cast<unsigned int>(position);
    if (!reader || offset != position)
        return seekFailed;
    reader->Seek(offset);
    return 0;
}

void FileInputStream::close()
{
    delete reader;
    reader = nullptr;
    open = false;
}

int FileInputStream::read(unsigned char* buffer, unsigned int length)
{
    return reader && length > 0 ? static_cast<int>(reader->Read(buffer, std::min(length, longestTransfer))) : 0;
}

void FileInputStream::setPath(char const* prefix)
{
    setPrefix(inputPrefix, prefix);
}

char* FileInputStream::getPath()
{
    return inputPrefix;
}

FileOutputStream::FileOutputStream(char const* name, char const* mode)
    : file(std::fopen((String(outputPrefix) + name).getArray(), mode))
{
    open = file != nullptr;
}

FileOutputStream::~FileOutputStream()
{
    FileOutputStream::close();
}

unsigned long FileOutputStream::getCurrentSeekPosition()
{
    return file ? static_cast<unsigned long>(std::ftell(file)) : 0;
}

int FileOutputStream::seek(unsigned long position)
{
    return file && position <= LONG_MAX ? std::fseek(file, static_cast<long>(position), SEEK_SET) : seekFailed;
}

void FileOutputStream::close()
{
    if (file)
        std::fclose(file);
    file = nullptr;
    open = false;
}

int FileOutputStream::write(unsigned char const* data, unsigned int length)
{
    return file && length > 0 ? static_cast<int>(std::fwrite(data, 1, std::min(length, longestTransfer), file)) : 0;
}

void FileOutputStream::setPath(char const* prefix)
{
    setPrefix(outputPrefix, prefix);
}

char* FileOutputStream::getPath()
{
    return outputPrefix;
}

} // namespace tvk
