/*
 * Turns XML documents into calls on tag readers, which are cloned from registered prototypes
 * chosen by the end of an element's path. Loads from a file or a string lead to loadXMLFromStream,
 * which puts a Load on the stack, runs a parser and leaves the reason for a failure in errorText.
 * An include takes the same way from inside the outer parser, so the loads in progress form a
 * chain from innermostLoad outwards. A failed include is noted in the enclosing Load and fails
 * that document only after its parser has finished.
 */
#include "reader/tvk_readermodule.h"

#include "core/tvk_engine.h"
#include "foundation/tvk_filestream.h"
#include "reader/tvk_builtintagreaders.h"
#include "reader/tvk_stringinputstream.h"
#include "reader/tvk_xmlparser.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace tvk {

class TagReaderNode {
    TVK_ALLOCATED(TagReaderNode)

public:
    String path;
    std::unique_ptr<TagReader> prototype;
};

/// A call of `loadXMLFromStream` that is in progress.
struct ReaderModule::Load {
    // Links itself in front of the load in progress, so an include in the outermost document gets
    // depth 2. Loads must end in reverse order, which their place on the stack ensures.
    explicit Load(ReaderModule& module)
        : module(module), outer(module.innermostLoad), depth(outer ? outer->depth + 1 : 1)
    {
        module.innermostLoad = this;
    }
    Load(Load const&) = delete;
    Load& operator=(Load const&) = delete;
    ~Load() { module.innermostLoad = outer; }

    ReaderModule& module;
    Load* const outer = nullptr;
    unsigned int const depth = 1;
    /// The message of the document's last failed include.
    String includeError;
};

ReaderModule::~ReaderModule()
{
    // The registry holds plain pointers, so the nodes, and with them the prototypes, are deleted
    // here.
    for (TagReaderNode* node : registry)
        delete node;
    delete outputFrame;
}

void ReaderModule::onInsert()
{
    if (!outputItemContainer)
        outputItemContainer = getEngine();
    if (!inputItemContainer)
        inputItemContainer = getEngine();

    // A reader registered earlier under one of these paths still wins, because findTagReader
    // replaces its choice only for a longer path.
    registerTagReader("/tvk", TvkTagReader());
    registerTagReader("/include", IncludeTagReader());
    registerTagReader("/frame", FrameTagReader());
}

void ReaderModule::onRemove()
{
    for (char const* path : {"/tvk", "/include", "/frame"})
        unregisterTagReader(path);
}

void ReaderModule::registerTagReader(char const* path, TagReader const& prototype)
{
    registry.insert(new TagReaderNode{path, std::unique_ptr<TagReader>(prototype.clone())});
}

void ReaderModule::unregisterTagReader(char const* path)
{
    for (unsigned int index = 0; index < registry.getCardinality(); ++index) {
        if (registry[index]->path == path) {
            delete registry.removeElement(index);
            return;
        }
    }
}

TagReader* ReaderModule::getTagReader(char const* path)
{
    // A null path counts as length 0, which no registered path fits, so the answer is null.
    return findTagReader(path, static_cast<int>(std::strlen(path ? path : "")));
}

TagReader* ReaderModule::findTagReader(String const& path)
{
    return findTagReader(path.getArray(), path.getLength());
}

/// Compares only the end of the path, which may be as long as the document itself.
TagReader* ReaderModule::findTagReader(char const* path, int length)
{
    TagReaderNode const* best = nullptr;
    for (TagReaderNode const* node : registry) {
        int const suffixLength = node->path.getLength();
        if (suffixLength > (best ? best->path.getLength() : 0) && suffixLength <= length &&
            std::memcmp(path + length - suffixLength, node->path.getArray(), suffixLength) == 0)
            best = node;
    }

    // With "/box" and "/tvk/box" registered, "/tvk/frame/box" gets a clone of the first, as it
    // does not end with the second.
    TagReader* const reader = best ? best->prototype->clone() : nullptr;
    if (reader)
        reader->setReaderModule(this);
    return reader;
}

bool ReaderModule::loadXMLFromFile(char const* fileName)
{
    FileInputStream stream(fileName, "rb");
    if (stream.isOpen())
        return loadXMLFromStream(&stream);
    // An include names the file that is missing, not the document that asked for it.
    std::snprintf(errorText, sizeof(errorText), "Could not open file '%s'.", fileName ? fileName : "");
    return false;
}

bool ReaderModule::loadXMLFromString(char const* text)
{
    StringInputStream stream(text);
    return loadXMLFromStream(&stream);
}

bool ReaderModule::loadXMLFromStream(InputStream* stream)
{
    Load load(*this);
    if (!nesting.beginLoad(load.depth))
        return fail(nesting.getError());

    // A load that fails inside a "frame" element never reaches that reader's onEnd, so the frame
    // is put back from this copy.
    Frame const initialFrame = getOutputFrame();
    XMLParser parser;
    parser.parse(this, stream);
    if (!parser.hasError() && load.includeError.isEmpty())
        return true;

    setOutputFrame(initialFrame);
    if (!parser.hasError())
        return fail(load.includeError.getArray());
    // The precisions keep the line whole: 127 + 9 + 11 + 2 + 255 is at most 404 characters, within
    // the 512 of errorText.
    std::snprintf(errorText, sizeof(errorText), "%.127s at line %i: %.255s", parser.getErrorMessage(), parser.getLine(),
                  parser.getDump().getArray());
    return false;
}

void ReaderModule::include(char const* fileName)
{
    // Any nested Load has ended by now, so innermostLoad is the including document again. A later
    // failed include replaces the message.
    if (!loadXMLFromFile(fileName) && innermostLoad)
        innermostLoad->includeError = errorText;
}

bool ReaderModule::fail(char const* message)
{
    std::snprintf(errorText, sizeof(errorText), "%s", message);
    return false;
}

} // namespace tvk
