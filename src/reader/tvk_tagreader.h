#pragma once

#include "foundation/tvk_allocated.h"
#include "foundation/tvk_string.h"

namespace tvk {

class ReaderModule;

/// Receives one element of a scene file. A host registers a prototype for an element path with the `ReaderModule`,
/// and each such element gets a clone of its own. Strings and arrays handed to a reader live only for the call.
class TVK_API TagReader {
    TVK_ALLOCATED(TagReader)

public:
    TagReader() = default;
    TagReader(TagReader const&) = default;
    TagReader& operator=(TagReader const&) = default;
    virtual ~TagReader() = default;

    /// A new reader for one element; the caller deletes it.
    virtual TagReader* clone() const = 0;

    /// Comes before the element's attributes.
    virtual void onBegin() {}
    /// Does not come when the load fails inside the element.
    virtual void onEnd() {}
    virtual void onChildBegin(String const& /*name*/, TagReader* /*child*/) {}
    /// The child's reader is deleted after this call.
    virtual void onChildEnd(String const& /*name*/, TagReader* /*child*/) {}

    /// The value "true" or "false".
    virtual void onAttribute(String const& /*name*/, bool /*value*/) {}
    /// Two or more numbers arrive twice: first as floats, then as integers.
    virtual void onAttribute(String const& /*name*/, int /*count*/, int* /*values*/) {}
    virtual void onAttribute(String const& /*name*/, int /*count*/, float* /*values*/) {}
    /// A single number arrives twice as well: first as a float, then as an integer.
    virtual void onAttribute(String const& /*name*/, int /*value*/) {}
    virtual void onAttribute(String const& /*name*/, float /*value*/) {}
    /// Any other value.
    virtual void onAttribute(String const& /*name*/, String const& /*value*/) {}

    /// The element's text arrives word by word.
    virtual void onContents(float /*value*/) {}
    virtual void onContents(String const& /*text*/) {}
    virtual void onCData(String const& /*text*/) {}

    /// A new reader for the child element at `path`, or null to refuse the child. By default the module chooses.
    virtual TagReader* getTagReader(String const& path);

    /// Null in a prototype.
    ReaderModule* getReaderModule() const { return readerModule; }

protected:
    void setReaderModule(ReaderModule* module) { readerModule = module; }

private:
    friend class ReaderModule;
    friend class XMLParser;

    ReaderModule* readerModule = nullptr;
};

} // namespace tvk
