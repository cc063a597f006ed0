#include "reader/tvk_xmlparser.h"

#include "reader/tvk_readermodule.h"
#include "reader/tvk_scenenumber.h"
#include "reader/tvk_tagreader.h"
#include "tvk_array.h"
#include "tvk_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tvk {

namespace {

constexpr char const* unexpectedToken = "Unexpected token";
constexpr char const* unexpectedEnd = "Unexpected end of stream";
constexpr char const* unrecognizedTag = "Unrecognized tag";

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
    module->beginDocument();

    if (!mayContinue() || !skipToRoot())
        return;
    String const path = "/" + parseName();
    if (hasError())
        return;
    std::unique_ptr<TagReader> const root(module->getTagReader(path.getArray()));
    if (root)
        parseTag(path.getArray(), root.get());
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
    if (module->nestingError)
        fail(module->nestingError);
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
    while (peekChar() != '\0' && belongs(peekChar()))
        text += readChar();
    return text;
}

/// A token must not be empty, and something must follow it.
String XMLParser::requireToken(String const& token, char const* messageAtEnd, char const* messageIfEmpty)
{
    if (peekChar() == '\0')
        fail(messageAtEnd);
    else if (token.isEmpty())
        fail(messageIfEmpty);
    return hasError() ? String() : token;
}

/// Consumes everything up to the end of `closer`, and returns what stands before it.
String XMLParser::readThrough(char const* closer)
{
    String text;
    while (!text.endsWith(closer)) {
        if (peekChar() == '\0') {
            fail(unexpectedEnd);
            return String();
        }
        text += readChar();
    }
    String body;
    body.append(text, text.getLength() - static_cast<int>(std::strlen(closer)));
    return body;
}

bool XMLParser::skipComment()
{
    if (assertChar('-') && assertChar('-'))
        readThrough("-->");
    return !hasError();
}

String XMLParser::parseCData()
{
    // All of the opener is read even after a mismatch, so that the dump shows it.
    for (char const* opener = "[CDATA["; *opener != '\0'; ++opener)
        assertChar(*opener);
    return hasError() ? String() : readThrough("]]>");
}

String XMLParser::parseName()
{
    // Hosts may compare messages, so the misspelling stays.
    return requireToken(readWhile(isNameCharacter), "Unexpeceted end of stream", "Expected tag name");
}

String XMLParser::parseAttributeName()
{
    return requireToken(readWhile(isNameCharacter), unexpectedEnd, "Expected attribute name");
}

String XMLParser::parseData()
{
    String token = requireToken(readWhile(isTextCharacter), unexpectedEnd, "Expected data");
    replaceSpecialCharacters(token);
    return token;
}

String XMLParser::parseAttributeValue()
{
    String value;
    char const quote = peekChar();
    if (skipChar('"') || skipChar('\'')) {
        value = readWhile([quote](char c) { return c != quote; });
        readChar();
    } else {
        value = readWhile([](char c) { return !isWhitespace(c); });
    }
    value = requireToken(value, unexpectedEnd, "Expected attribute value");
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

bool XMLParser::parseTag(char const* path, TagReader* reader)
{
    module->openElement();
    if (mayContinue()) {
        reader->onBegin();
        if (parseElement(path, reader))
            reader->onEnd();
    }
    module->closeElement();
    return mayContinue();
}

/// The attributes, and then the content unless the element is empty.
bool XMLParser::parseElement(char const* path, TagReader* reader)
{
    while (mayContinue()) {
        skipWhitespace();
        if (peekChar() == '\0')
            return fail(unexpectedEnd);
        if (skipChar('/'))
            return assertChar('>');
        if (skipChar('>'))
            return parseContent(path, reader);
        parseAttribute(reader);
    }
    return false;
}

bool XMLParser::parseContent(char const* path, TagReader* reader)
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
            return parseEndTag(path);
        else
            parseChild(path, reader);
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

void XMLParser::parseChild(char const* parentPath, TagReader* parent)
{
    String const name = parseName();
    if (hasError())
        return;
    String const path = parentPath + ("/" + name);
    std::unique_ptr<TagReader> const child(parent->getTagReader(path));
    if (!child) {
        fail(unrecognizedTag);
        return;
    }

    child->setReaderModule(parent->getReaderModule());
    parent->onChildBegin(name, child.get());
    if (parseTag(path.getArray(), child.get()))
        parent->onChildEnd(name, child.get());
}

bool XMLParser::parseEndTag(char const* path)
{
    String const name = parseName();
    if (hasError())
        return false;
    if (readChar() != '>')
        return fail("Expected token '>' ");
    char const* const lastSlash = std::strrchr(path, '/');
    return name == (lastSlash ? lastSlash + 1 : path) || fail("End tag does not match start tag");
}

} // namespace tvk
