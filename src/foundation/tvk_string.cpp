/*
 * Edits text that lies in the object's own array or, once it has outgrown that, in one heap block,
 * where it stays even when it gets short again. Assigning, appending and trimming all end in
 * `setTail`, which checks the length, has `grow` enlarge the storage and writes the terminator.
 * `replace` builds its result in a second string and then assigns it.
 */
#include "foundation/tvk_string.h"

#include "foundation/tvk_assert.h"
#include "foundation/tvk_debugstream.h"
#include "foundation/tvk_memorymanager.h"
#include "foundation/tvk_storage.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace tvk {

namespace {

char const* orEmpty(char const* text)
{
    return text ? text : "";
}

int upperCase(char character)
{
    // `toupper` is undefined for negative values other than `EOF`, so bytes from 0x80 up pass
    // through unchanged and sort below ASCII here.
    int const value = static_cast<signed char>(character);
    return value < 0 ? value : std::toupper(value);
}

/// The capacity is twice the length asked for, and has to fit an `int`.
int checkedLength(std::uint64_t length)
{
    if (length > static_cast<std::uint64_t>(String::maximumLength))
        fatalError("a string cannot grow beyond 1 GiB");
    return static_cast<int>(length);
}

} // namespace

String::~String()
{
    MemoryManager::deallocate(heap);
}

String& String::operator=(char const* text)
{
    assign(text);
    return *this;
}

String& String::operator=(String const& other)
{
    assign(other);
    return *this;
}

int String::compareTo(char const* text) const
{
    int const order = std::strcmp(getArray(), orEmpty(text));
    return (order > 0) - (order < 0);
}

int String::compareToIgnoreCase(char const* text) const
{
    char const* ours = getArray();
    char const* theirs = orEmpty(text);
    // Needs no test for the end of `theirs`: its NUL differs from any character still left in
    // `ours`.
    while (*ours && upperCase(*ours) == upperCase(*theirs)) {
        ++ours;
        ++theirs;
    }
    return upperCase(*ours) - upperCase(*theirs);
}

bool String::beginsWith(char const* prefix) const
{
    return !prefix || std::strncmp(getArray(), prefix, std::strlen(prefix)) == 0;
}

bool String::endsWith(char const* suffix) const
{
    std::size_t const count = std::strlen(orEmpty(suffix));
    // The length test comes first, as a longer suffix would put the pointer before the text.
    return count <= static_cast<std::size_t>(length) && std::strcmp(getArray() + length - count, orEmpty(suffix)) == 0;
}

bool String::contains(char const* text) const
{
    return std::strstr(getArray(), orEmpty(text)) != nullptr;
}

String& String::operator+=(char character)
{
    setTail(length, &character, 1);
    return *this;
}

String& String::append(char const* text)
{
    setTail(length, text, std::strlen(orEmpty(text)));
    return *this;
}

String& String::append(String const& other)
{
    return append(other.getArray());
}

String& String::append(char const* text, int count)
{
    int available = 0;
    // The count is tested before the character is read, so `text` needs no NUL within `count`; a
    // negative count appends nothing.
    while (text && available < count && text[available])
        ++available;
    setTail(length, text, available);
    return *this;
}

void String::trim()
{
    char const* first = getArray();
    char const* last = first + length;
    while (first != last && *first == ' ')
        ++first;
    while (first != last && last[-1] == ' ')
        --last;
    // Both pointers lie in this string, so the text slides down over itself: "  ab " moves 2
    // characters from index 2 to 0.
    setTail(0, first, last - first);
}

bool String::replace(char const* from, char const* to)
{
    std::size_t const fromLength = std::strlen(orEmpty(from));
    // An empty `from` would match at `rest` forever without advancing it.
    if (fromLength == 0 || !contains(from))
        return false;

    // `from`, `to` and `rest` may point into this string, so it stays untouched until the final
    // `assign`.
    String replaced;
    char const* rest = getArray();
    while (char const* const occurrence = std::strstr(rest, from)) {
        replaced.append(rest, static_cast<int>(occurrence - rest)).append(to);
        rest = occurrence + fromLength;
    }
    assign(replaced.append(rest));
    return true;
}

void String::truncate(int newLength)
{
    TVK_ASSERT(newLength >= 0);
    if (newLength >= length)
        return;
    length = newLength;
    getBuffer()[length] = '\0';
}

void String::grow(int needed)
{
    if (needed <= capacity)
        return;
    // Doubling keeps repeated appends from reallocating each time: 16 characters give a capacity
    // of 32 in a block of 33 bytes.
    capacity = 2 * checkedLength(needed);
    auto* const grown = static_cast<char*>(allocateStorage(capacity + 1, 1, L"StringData"));
    std::memcpy(grown, getArray(), length);
    std::memset(grown + length, 0, capacity + 1 - length);
    // The old block goes only after the copy, since `getArray` reads from it until `heap` changes.
    MemoryManager::deallocate(heap);
    heap = grown;
}

void String::assign(char const* text)
{
    setTail(0, text, std::strlen(orEmpty(text)));
}

void String::assign(String const& other)
{
    assign(other.getArray());
}

void String::setTail(int position, char const* characters, std::size_t count)
{
    int const newLength = checkedLength(static_cast<std::uint64_t>(position) + count);
    // Taken before `grow`, which may free the block that `characters` points into. A pointer below
    // the array wraps to a huge offset and so counts as foreign.
    std::uintptr_t const offset = offsetFrom(getArray(), characters);
    grow(newLength);
    // `length` must still be the old one here. Appending a text of 10 to itself gives offset 0, so
    // the source becomes the start of the new block.
    if (offset < static_cast<std::uintptr_t>(length))
        characters = getArray() + offset;
    moveElements(getBuffer() + position, characters, count);
    length = newLength;
    getBuffer()[length] = '\0';
}

String operator+(char const* left, String const& right)
{
    String sum(left);
    sum += right;
    return sum;
}

String operator+(String const& left, char const* right)
{
    String sum(left);
    sum += right;
    return sum;
}

DebugStream& operator<<(DebugStream& stream, String const& text)
{
    return stream << text.getArray();
}

unsigned int StringHashFunc::operator()(String const& key) const
{
    unsigned int hash = 0;
    // "ab" gives 97 * 1 + 98 * 2 = 293. The sum is unsigned, so negative bytes and long keys wrap
    // in a defined way.
    for (int index = 0; index < key.getLength(); ++index)
        hash += static_cast<unsigned int>(static_cast<signed char>(key[index])) * static_cast<unsigned int>(index + 1);
    return hash;
}

} // namespace tvk
