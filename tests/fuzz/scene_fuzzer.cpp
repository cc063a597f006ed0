// Loads the input as a scene. Form feeds split off the files "a" and "b", which are all that it can include.

#include "fuzz/fuzz_support.h"
#include "support/memory_files.h"

#include <cstdint>
#include <sstream>

using namespace tvk;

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

    FileInputStream stream("scene", "rb");
    bool const loaded = module->loadXMLFromStream(&stream);

    test::require(loaded == (*module->getErrorMessage() == '\0'), "the result and the message disagree");
    test::require(module->getOutputFrame() == Frame(), "the output frame was not restored");
    test::require(module->loadXMLFromString("<tvk><frame/></tvk>"), "the next load failed");
    engine.destroyAll();
    return 0;
}
