#include "reader/tvk_builtintagreaders.h"

#include "reader/tvk_readermodule.h"

#include <algorithm>
#include <cmath>

namespace tvk {

void IncludeTagReader::onAttribute(String const& name, String const& value)
{
    if (name == "url")
        getReaderModule()->include(value.getArray());
}

void FrameTagReader::onBegin()
{
    savedFrame = getReaderModule()->getOutputFrame();
}

void FrameTagReader::onEnd()
{
    getReaderModule()->setOutputFrame(savedFrame);
}

void FrameTagReader::onChildBegin(String const& /*name*/, TagReader* /*child*/)
{
    getReaderModule()->setOutputFrame(savedFrame.transformToParent(localFrame));
}

void FrameTagReader::onAttribute(String const& name, int count, float* values)
{
    if (count < 3 || !std::all_of(values, values + 3, [](float value) { return std::isfinite(value); }))
        return;

    Vector const vector(values[0], values[1], values[2]);
    Frame placed = localFrame;
    if (name == "origin")
        placed.setOrigin(values[0], values[1], values[2]);
    else if (name == "rotation" && std::isfinite(vector.dot(vector)))
        placed.rotate(vector);
    // A value that would put the composed frame out of range is ignored as a non-finite one is: the host's readers
    // hand the output frame to bodies, which stop the program for a frame that is not finite.
    if (savedFrame.transformToParent(placed).isFinite())
        localFrame = placed;
}

} // namespace tvk
