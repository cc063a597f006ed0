#pragma once

#include "core/tvk_module.h"
#include "foundation/tvk_array.h"
#include "math/tvk_frame.h"
#include "reader/tvk_readernesting.h"

namespace tvk {

class EventHandler;
class InputStream;
class ItemContainer;
class String;
class TagReader;
class TagReaderNode;

/// Loads XML scenes by handing each element to a tag reader. While the module is in an engine it knows the elements
/// "tvk", "include" and "frame"; the readers that make bodies and joints are the host's.
class TVK_API ReaderModule : public Module {
    TVK_ITEM(ReaderModule, Module, 6000)

public:
    ReaderModule() = default;
    ReaderModule(ReaderModule const&) = delete;
    ReaderModule& operator=(ReaderModule const&) = delete;
    ~ReaderModule() override;

    /// Where the host's readers look items up, and where they put what they make. On insertion each becomes the
    /// engine unless it has been set.
    ItemContainer* getInputItemContainer() const { return inputItemContainer; }
    void setInputItemContainer(ItemContainer* container) { inputItemContainer = container; }
    ItemContainer* getOutputItemContainer() const { return outputItemContainer; }
    void setOutputItemContainer(ItemContainer* container) { outputItemContainer = container; }

    /// Where the element being read belongs in the world: this frame as the load found it, composed with the
    /// enclosing "frame" elements.
    Frame getOutputFrame() const { return *outputFrame; }
    void setOutputFrame(Frame const& frame) { *outputFrame = frame; }

    /// The receiver of the `UserDataEvent`s that the host's readers send. It is not owned.
    EventHandler* getUserDataEventHandler() const { return userDataEventHandler; }
    void setUserDataEventHandler(EventHandler* handler) { userDataEventHandler = handler; }

    /// Why the last failed load failed. A later success leaves the text as it is.
    char const* getErrorMessage() const { return errorText; }

    /// Keeps a clone of `prototype` for the elements whose path ends with `path`: "/box" serves every box, and
    /// "/tvk/box" those directly under the root. The longest match wins, and of equals the first registered.
    void registerTagReader(char const* path, TagReader const& prototype);
    /// Deletes the first prototype registered under exactly this path.
    void unregisterTagReader(char const* path);
    /// A new reader for the element at `path`, which the caller deletes; or null.
    TagReader* getTagReader(char const* path);

    /// Each returns true when the whole document, with all it includes, was read. After a failure what the readers
    /// made stays, and the output frame is as before. A reader may start a load of its own.
    bool loadXMLFromFile(char const* fileName);
    bool loadXMLFromString(char const* text);
    bool loadXMLFromStream(InputStream* stream);

    /// How deep the loads through this module have gone; the parser counts its open elements here.
    ReaderNesting& getNesting() { return nesting; }

protected:
    void onInsert() override;
    void onRemove() override;

private:
    friend class IncludeTagReader;
    friend class TagReader;

    struct Load;

    /// The same as the public form, for a path whose length is known.
    TagReader* findTagReader(String const& path);
    TagReader* findTagReader(char const* path, int length);
    void include(char const* fileName);
    bool fail(char const* message);

    ItemContainer* inputItemContainer = nullptr;
    ItemContainer* outputItemContainer = nullptr;
    Frame* outputFrame = new Frame;
    Array<TagReaderNode*> registry;
    EventHandler* userDataEventHandler = nullptr;
    char errorText[512] = {};

    Load* innermostLoad = nullptr;
    ReaderNesting nesting;
};

} // namespace tvk
