#pragma once

#include "foundation/tvk_allocated.h"
#include "foundation/tvk_string.h"

namespace tvk {

class InputStream;
class ReaderModule;
class TagReader;

/// Reads one document in the scene dialect and turns its elements into calls on tag readers. The dialect is a small
/// part of XML: elements, attributes, text, comments, CDATA and the five named entities, but no declaration.
class TVK_API XMLParser {
    TVK_ALLOCATED(XMLParser)

public:
    /// Refuses a name, value, word or CDATA section, and an element path, longer than `limit` characters.
    explicit XMLParser(int limit = String::maximumLength) : longestText(limit) {}

    /// Reads up to the end of the root element, or to the first error. A parser serves one document.
    void parse(ReaderModule* module, InputStream* stream);

    bool hasError() const { return errorMessage != nullptr; }
    /// Null while there is no error.
    char const* getErrorMessage() const { return errorMessage; }
    /// The place of the next character, counted from 1.
    int getLine() const { return line; }
    int getColumn() const { return column; }
    /// The last 128 characters consumed.
    String getDump() const;

protected:
    /// Both return NUL at the end: the stream's own, a failed read or a NUL byte.
    char peekChar();
    char readChar();
    void skipWhitespace();
    bool assertChar(char expected);

    /// Both begin behind the "<!".
    bool skipComment();
    String parseCData();

    /// Each returns an empty text when it fails.
    String parseName();
    String parseData();
    String parseAttributeName();
    String parseAttributeValue();
    void replaceSpecialCharacters(String& text) const;

    bool parseAttribute(TagReader* reader);
    /// Begins behind the element's name, which is the last step of the path and begins at `nameStart` in it.
    bool parseTag(int nameStart, TagReader* reader);

private:
    static constexpr int dumpLength = 128;

    bool fail(char const* message);
    bool mayContinue();
    void record(char consumed);
    bool skipChar(char expected);
    template <class Test>
    String readWhile(Test belongs);
    void requireToken(String& token, char const* messageAtEnd, char const* messageIfEmpty);
    bool appendChecked(String& text, char character);
    bool readThrough(char closerMark, String* text);

    bool skipToRoot();
    int enterElement(String const& name);
    bool parseElement(int nameStart, TagReader* reader);
    bool parseContent(int nameStart, TagReader* reader);
    void parseText(TagReader* reader);
    void parseCommentOrCData(TagReader* reader);
    void parseChild(TagReader* parent);
    bool parseEndTag(int nameStart);

    int longestText = String::maximumLength;
    char lookAhead = '\0';
    char previous = '\0';
    bool atEnd = false;
    int line = 1;
    int column = 1;
    char dump[dumpLength + 1] = {};
    int dumpPosition = 0;
    /// The path of the element being read: a "/" and the name of each open element.
    String path;
    InputStream* stream = nullptr;
    ReaderModule* module = nullptr;
    char const* errorMessage = nullptr;
};

} // namespace tvk
