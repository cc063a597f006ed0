#pragma once

#include "tvk_allocated.h"
#include "tvk_string.h"

namespace tvk {

class InputStream;
class ReaderModule;
class TagReader;

/// Reads one document in the scene dialect and turns its elements into calls on tag readers. The dialect is a small
/// part of XML: elements, attributes, text, comments, CDATA and the five named entities, but no declaration.
class TVK_API XMLParser {
    TVK_ALLOCATED(XMLParser)

public:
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
    /// Begins behind the element's name, which is the last step of `path`.
    bool parseTag(char const* path, TagReader* reader);

private:
    static constexpr int dumpLength = 128;

    bool fail(char const* message);
    bool mayContinue();
    void record(char consumed);
    bool skipChar(char expected);
    template <class Test>
    String readWhile(Test belongs);
    String requireToken(String const& token, char const* messageAtEnd, char const* messageIfEmpty);
    String readThrough(char const* closer);

    bool skipToRoot();
    bool parseElement(char const* path, TagReader* reader);
    bool parseContent(char const* path, TagReader* reader);
    void parseText(TagReader* reader);
    void parseCommentOrCData(TagReader* reader);
    void parseChild(char const* parentPath, TagReader* parent);
    bool parseEndTag(char const* path);

    char lookAhead = '\0';
    char previous = '\0';
    bool atEnd = false;
    int line = 1;
    int column = 1;
    char dump[dumpLength + 1] = {};
    int dumpPosition = 0;
    InputStream* stream = nullptr;
    ReaderModule* module = nullptr;
    char const* errorMessage = nullptr;
};

} // namespace tvk
