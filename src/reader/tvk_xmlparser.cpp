#include "reader/tvk_xmlparser.h"

#include "foundation/tvk_array.h"
#include "foundation/tvk_stream.h"
#include "reader/tvk_readermodule.h"
#include "reader/tvk_scenenumber.h"
#include "reader/tvk_tagreader.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tvk {

namespace {

constexpr char const* unexpectedToken = "Unexpected token";
constexpr char const* unexpectedEnd = "Unexpected end of stream";
constexpr char const* unrecognizedTag = "Unrecognized tag";
constexpr char const* textTooLong = "Text too long";

bool isWhitespace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isTextCharacter(char c)
{
    return !isWhitespace(c) && c != ',' && c != '<';
}

/// False, with no call on the reader, unless the whole value is a list of numbers.
bool deliverNumbers(TagReader* reader, String const& name, String const& value)
{
    Array<float> reals(0);
    Array<int> integers(0);
    for (char const* rest = value.getArray(); *rest != '\0';) {
        SceneNumber const number = readSceneNumber(rest);
        if (number.end == rest)
            return false;
        reals.insert(number.real);
        integers.insert(number.integer);
        rest = number.end;
    }

    int const count = static_cast<int>(reals.getCardinality());
    if (count == 1) {
        reader->onAttribute(name, reals[0]);
        reader->onAttribute(name, integers[0]);
    } else {
        reader->onAttribute(name, count, reals.getArray());
        reader->onAttribute(name, count, integers.getArray());
    }
    return true;
}

} // namespace

void XMLParser::parse(ReaderModule* readerModule, InputStream* input)
{
    line = column = 1;
    std::fill_n(dump, dumpLength, '\0');
    dumpPosition = 0;
    stream = input;
    module = readerModule;
    module->getNesting().beginDocument();

    if (!mayContinue() || !skipToRoot())
        return;
    int const nameStart = enterElement(parseName());
    if (hasError())
        return;
    std::unique_ptr<TagReader> const root(module->getTagReader(path.getArray()));
    if (root)
        parseTag(nameStart, root.get());
    else
        fail(unrecognizedTag);
}

String XMLParser::getDump() const
{
    // Until the ring has wrapped, the part behind the write position is still empty.
    String text(dump + dumpPosition);
    text.append(dump, dumpPosition);
    return text;
}

/// Keeps the first error. Returns false, for the caller to pass on.
bool XMLParser::fail(char const* message)
{
    if (!errorMessage)
        errorMessage = message;
    return false;
}

/// Any call on a reader may start a nested load, and one that nests too deeply ends this document as well.
bool XMLParser::mayContinue()
{
    if (char const* const nestingError = module->getNesting().getError())
        fail(nestingError);
    return !hasError();
}

char XMLParser::peekChar()
{
    if (lookAhead == '\0' && !atEnd) {
        unsigned char byte = 0;
        atEnd = !stream || stream->read(&byte, 1) <= 0 || byte == 0;
        lookAhead = atEnd ? '\0' : static_cast<char>(byte);
    }
    return lookAhead;
}

char XMLParser::readChar()
{
    char const consumed = peekChar();
    lookAhead = '\0';
    if (consumed != '\0')
        record(consumed);
    previous = consumed;
    return consumed;
}

void XMLParser::record(char consumed)
{
    if (consumed != '\n' && consumed != '\r') {
        ++column;
    } else if (consumed == '\r' || previous != '\r') {
        ++line;
        column = 1;
    }
    dump[dumpPosition] = consumed;
    dumpPosition = (dumpPosition + 1) % dumpLength;
}

void XMLParser::skipWhitespace()
{
    while (isWhitespace(peekChar()))
        readChar();
}

bool XMLParser::assertChar(char expected)
{
    return readChar() == expected || fail(unexpectedToken);
}

/// Consumes the next character only if it is the expected one.
bool XMLParser::skipChar(char expected)
{
    if (peekChar() != expected)
        return false;
    readChar();
    return true;
}

template <class Test>
String XMLParser::readWhile(Test belongs)
{
    String text;
    while (peekChar() != '\0' && belongs(peekChar())) {
        if (!appendChecked(text, readChar()))
            return String();
    }
    return text;
}

/// A scene file is outside input, so a text that no string can hold is refused rather than grown.
bool XMLParser::appendChecked(String& text, char character)
{
    if (text.getLength() >= longestText)
        return fail(textTooLong);
    text += character;
    return true;
}

/// A token must not be empty, and something must follow it. It is emptied when it fails.
void XMLParser::requireToken(String& token, char const* messageAtEnd, char const* messageIfEmpty)
{
    if (peekChar() == '\0')
        fail(messageAtEnd);
    else if (token.isEmpty())
        fail(messageIfEmpty);
    if (hasError())
        token.truncate(0);
}

/// Consumes everything up to and with the closer, which is `closerMark` twice and then '>', and puts what stands
/// before the closer into `text` unless that is null. A mark is held back while it may still begin the closer.
bool XMLParser::readThrough(char closerMark, String* text)
{
    constexpr int marksInCloser = 2;
    auto const keep = [this, text](char character) { return !text || appendChecked(*text, character); };
    int heldMarks = 0;
    for (;;) {
        if (peekChar() == '\0')
            return fail(unexpectedEnd);
        char const character = readChar();
        if (character == '>' && heldMarks == marksInCloser)
            return true;
        if (character == closerMark) {
            if (heldMarks < marksInCloser)
                ++heldMarks;
            else if (!keep(closerMark))
                return false;
            continue;
        }
        for (; heldMarks > 0; --heldMarks) {
            if (!keep(closerMark))
                return false;
        }
        if (!keep(character))
            return false;
    }
}

bool XMLParser::skipComment()
{
    if (assertChar('-') && assertChar('-'))
        readThrough('-', nullptr);
    return !hasError();
}

String XMLParser::parseCData()
{
    // All of the opener is read even after a mismatch, so that the dump shows it.
    for (char const* opener = "[CDATA["; *opener != '\0'; ++opener)
        assertChar(*opener);
    String text;
    if (!hasError())
        readThrough(']', &text);
    return hasError() ? String() : text;
}

String XMLParser::parseName()
{
    // Hosts may compare messages, so the misspelling stays.
    String name = readWhile(isNameCharacter);
    requireToken(name, "Unexpeceted end of stream", "Expected tag name");
    return name;
}

String XMLParser::parseAttributeName()
{
    String name = readWhile(isNameCharacter);
    requireToken(name, unexpectedEnd, "Expected attribute name");
    return name;
}

String XMLParser::parseData()
{
    String token = readWhile(isTextCharacter);
    requireToken(token, unexpectedEnd, "Expected data");
    replaceSpecialCharacters(token);
    return token;
}

String XMLParser::parseAttributeValue()
{
    char const quote = peekChar();
    bool const isQuoted = skipChar('"') || skipChar('\'');
    String value = readWhile([quote, isQuoted](char c) { return isQuoted ? c != quote : !isWhitespace(c); });
    if (isQuoted && !hasError())
        readChar();
    requireToken(value, unexpectedEnd, "Expected attribute value");
    replaceSpecialCharacters(value);
    return value;
}

void XMLParser::replaceSpecialCharacters(String& text) const
{
    if (!text.contains("&"))
        return;
    text.replace("&lt;", "<");
    text.replace("&gt;", ">");
    text.replace("&quot;", "\"");
    text.replace("&apos;", "'");
    // Last, so that the ampersands it yields begin no further entity.
    text.replace("&amp;", "&");
}

bool XMLParser::parseAttribute(TagReader* reader)
{
    skipWhitespace();
    String const name = parseAttributeName();
    if (hasError())
        return false;
    skipWhitespace();
    if (readChar() != '=')
        return fail("Expected character '='");
    skipWhitespace();
    String const value = parseAttributeValue();
    if (hasError())
        return false;
    skipWhitespace();

    if (value == "true" || value == "false")
        reader->onAttribute(name, value == "true");
    else if (!deliverNumbers(reader, name, value))
        reader->onAttribute(name, value);
    return true;
}

/// Passes over comments, and consumes the root's '<'.
bool XMLParser::skipToRoot()
{
    for (;;) {
        skipWhitespace();
        if (!assertChar('<'))
            return false;
        if (!skipChar('!'))
            return true;
        if (!skipComment())
            return false;
    }
}

/// Adds the element to the path, and returns where its name begins there.
int XMLParser::enterElement(String const& name)
{
    if (hasError())
        return 0;
    if (name.getLength() >= longestText - path.getLength()) {
        fail(textTooLong);
        return 0;
    }
    path += '/';
    path += name;
    return path.getLength() - name.getLength();
}

bool XMLParser::parseTag(int nameStart, TagReader* reader)
{
    module->getNesting().openElement();
    if (mayContinue()) {
        reader->onBegin();
        if (parseElement(nameStart, reader))
            reader->onEnd();
    }
    module->getNesting().closeElement();
    return mayContinue();
}

/// The attributes, and then the content unless the element is empty.
bool XMLParser::parseElement(int nameStart, TagReader* reader)
{
    while (mayContinue()) {
        skipWhitespace();
        if (peekChar() == '\0')
            return fail(unexpectedEnd);
        if (skipChar('/'))
            return assertChar('>');
        if (skipChar('>'))
            return parseContent(nameStart, reader);
        parseAttribute(reader);
    }
    return false;
}

bool XMLParser::parseContent(int nameStart, TagReader* reader)
{
    while (mayContinue()) {
        skipWhitespace();
        if (peekChar() == '\0')
            return fail(unexpectedEnd);
        if (!skipChar('<'))
            parseText(reader);
        else if (skipChar('!'))
            parseCommentOrCData(reader);
        else if (skipChar('/'))
            return parseEndTag(nameStart);
        else
            parseChild(reader);
    }
    return false;
}

void XMLParser::parseText(TagReader* reader)
{
    String const token = parseData();
    if (hasError())
        return;
    SceneNumber const number = readSceneNumber(token.getArray());
    if (*number.end == '\0')
        reader->onContents(number.real);
    else
        reader->onContents(token);
}

void XMLParser::parseCommentOrCData(TagReader* reader)
{
    if (peekChar() == '-') {
        skipComment();
    } else if (peekChar() == '[') {
        String const text = parseCData();
        if (!hasError())
            reader->onCData(text);
    } else {
        fail("Expected '-' or '['");
    }
}

void XMLParser::parseChild(TagReader* parent)
{
    String const name = parseName();
    int const nameStart = enterElement(name);
    if (hasError())
        return;
    std::unique_ptr<TagReader> const child(parent->getTagReader(path));
    if (!child) {
        fail(unrecognizedTag);
        return;
    }

    child->setReaderModule(parent->getReaderModule());
    parent->onChildBegin(name, child.get());
    if (parseTag(nameStart, child.get()))
        parent->onChildEnd(name, child.get());
    path.truncate(nameStart - 1);
}

bool XMLParser::parseEndTag(int nameStart)
{
    String const name = parseName();
    if (hasError())
        return false;
    if (readChar() != '>')
        return fail("Expected token '>' ");
    // The element's own name is the last step of the path.
    return name == path.getArray() + nameStart || fail("End tag does not match start tag");
}

} // namespace tvk
