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
    if (name == "origin")
        localFrame.setOrigin(values[0], values[1], values[2]);
    else if (name == "rotation" && std::isfinite(vector.dot(vector)))
        localFrame.rotate(vector);
}

} // namespace tvk
