#pragma once

#include "math/tvk_frame.h"
#include "reader/tvk_tagreader.h"

namespace tvk {

/// The root element, `<tvk>`, which only holds others.
class TVK_API TvkTagReader : public TagReader {
public:
    TagReader* clone() const override { return new TvkTagReader; }
};

/// `<include url="file"/>` loads another file in its place. If that fails the enclosing document is still read to its
/// end, and then fails with the same message.
class TVK_API IncludeTagReader : public TagReader {
public:
    TagReader* clone() const override { return new IncludeTagReader; }

    using TagReader::onAttribute;
    void onAttribute(String const& name, String const& value) override;
};

/// `<frame origin="x y z" rotation="x y z">` moves the module's output frame while its children are read.
/// The rotation is a rotation vector, in radians.
class TVK_API FrameTagReader : public TagReader {
public:
    TagReader* clone() const override { return new FrameTagReader; }

    void onBegin() override;
    void onEnd() override;
    void onChildBegin(String const& name, TagReader* child) override;
    using TagReader::onAttribute;
    void onAttribute(String const& name, int count, float* values) override;

    /// The element's own frame, relative to the enclosing one.
    Frame getFrame() const { return localFrame; }

private:
    Frame savedFrame;
    Frame localFrame;
};

} // namespace tvk
