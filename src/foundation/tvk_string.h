#pragma once

#include "foundation/tvk_allocated.h"

#include <climits>

namespace tvk {

class DebugStream;

/// A NUL-terminated 8-bit text; up to 15 characters need no allocation.
/// A null pointer counts as the empty text, and an argument may lie within the string itself.
class TVK_API String {
    TVK_ALLOCATED(String)

public:
    /// The longest text a string can hold: its capacity, twice the length asked for, has to fit an `int`.
    static constexpr int maximumLength = INT_MAX / 2;

    String() = default;
    explicit String(char character) { *this += character; }
    String(char const* text) { assign(text); }
    String(String const& other) { assign(other); }
    ~String();

    String& operator=(char const* text);
    String& operator=(String const& other);

    /// Valid until the string next grows.
    char const* getArray() const { return heap ? heap : local; }
    char& operator[](int index) { return getBuffer()[index]; }
    char operator[](int index) const { return getArray()[index]; }
    int getLength() const { return length; }
    bool isEmpty() const { return *getArray() == '\0'; }

    /// -1, 0 or 1; characters compare as unsigned bytes.
    int compareTo(char const* text) const;
    int compareTo(String const& other) const { return compareTo(other.getArray()); }
    /// The difference between the first two upper-case forms that differ; 0 when there are none.
    int compareToIgnoreCase(char const* text) const;
    int compareToIgnoreCase(String const& other) const { return compareToIgnoreCase(other.getArray()); }

    bool operator==(char const* text) const { return compareTo(text) == 0; }
    bool operator==(String const& other) const { return compareTo(other) == 0; }
    bool operator!=(char const* text) const { return compareTo(text) != 0; }
    bool operator!=(String const& other) const { return compareTo(other) != 0; }

    bool beginsWith(char const* prefix) const;
    bool beginsWith(String const& prefix) const { return beginsWith(prefix.getArray()); }
    bool endsWith(char const* suffix) const;
    bool endsWith(String const& suffix) const { return endsWith(suffix.getArray()); }
    bool contains(char const* text) const;
    bool contains(String const& other) const { return contains(other.getArray()); }

    String& operator+=(char character);
    String& operator+=(char const* text) { return append(text); }
    String& operator+=(String const& other) { return append(other); }
    String& append(char const* text);
    String& append(String const& other);
    /// Appends at most `count` characters, and reads no further than that.
    String& append(char const* text, int count);
    String& append(String const& other, int count) { return append(other.getArray(), count); }

    /// Keeps the first `newLength` characters; the storage stays as it is. Longer lengths change nothing.
    void truncate(int newLength);
    /// Removes leading and trailing spaces; tabs and line ends stay.
    void trim();
    /// Replaces every occurrence, from the left and without looking at what it has put in.
    /// False when there is none, or `from` is empty.
    bool replace(char const* from, char const* to);

protected:
    /// Makes room for a text of `needed` characters.
    void grow(int needed);
    void assign(char const* text);
    void assign(String const& other);

private:
    static constexpr int localCapacity = 15;

    char* getBuffer() { return heap ? heap : local; }
    /// Puts `count` characters in place of all from `position` on.
    void setTail(int position, char const* characters, std::size_t count);

    char local[localCapacity + 1] = {};
    char* heap = nullptr;
    int capacity = localCapacity;
    int length = 0;
};

TVK_API String operator+(char const* left, String const& right);
TVK_API String operator+(String const& left, char const* right);
TVK_API DebugStream& operator<<(DebugStream& stream, String const& text);

/// The hash of `HashMap`'s string keys: each character, as a signed byte, times its position counted from 1.
struct TVK_API StringHashFunc {
    unsigned int operator()(String const& key) const;
};

} // namespace tvk
