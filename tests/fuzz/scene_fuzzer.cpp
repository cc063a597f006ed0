// Loads the input as a scene. Form feeds split off the files "a" and "b", which are all that it can include. Every
// "box" element goes to a reader that, like a game's, hands its numbers on, and so may meet none that is not finite.

#include "fuzz/fuzz_support.h"
#include "support/memory_files.h"

#include <cmath>
#include <cstdint>
#include <sstream>

using namespace tvk;

namespace {

class NumberReader : public TagReader {
public:
    using TagReader::onAttribute;
    using TagReader::onContents;

    TagReader* clone() const override { return new NumberReader; }

    void onAttribute(String const& /*name*/, float value) override { requireFinite(1, &value); }
    void onAttribute(String const& /*name*/, int count, float* values) override { requireFinite(count, values); }
    void onContents(float value) override { requireFinite(1, &value); }

private:
    static void requireFinite(int count, float const* values)
    {
        for (int index = 0; index < count; ++index)
            test::require(std::isfinite(values[index]), "a reader was handed a number that is not finite");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    test::FuzzAllocator allocator;
    test::MemoryFiles files;
    std::istringstream input(std::string(data, data + size));
    for (char const* name : {"scene", "a", "b"})
        std::getline(input, files[name], '\f');

    Engine engine(new DefaultProximityDetector);
    auto* const module = new ReaderModule;
    engine.insert(module);
    module->registerTagReader("/box", NumberReader());

    FileInputStream stream("scene", "rb");
    std::size_t const bytesBefore = allocator.getBytesHandedOut();
    bool const loaded = module->loadXMLFromStream(&stream);
    std::size_t const bytesRead = allocator.getBytesHandedOut() - bytesBefore;

    // Every document read is at most the whole input. Per byte it may take a few copies of a text, a reader per
    // element and a pair of number lists per attribute; anything above that grows faster than the input.
    constexpr std::size_t bytesPerByte = 64;
    constexpr std::size_t bytesPerDocument = 16384;
    std::size_t const documents = 1 + files.openCount;
    test::require(bytesRead <= documents * (bytesPerByte * size + bytesPerDocument),
                  "reading took memory out of proportion to the document");

    test::require(loaded == (*module->getErrorMessage() == '\0'), "the result and the message disagree");
    test::require(module->getOutputFrame() == Frame(), "the output frame was not restored");
    test::require(module->loadXMLFromString("<tvk><frame/></tvk>"), "the next load failed");
    engine.destroyAll();
    return 0;
}
