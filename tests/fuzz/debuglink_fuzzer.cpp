// Plays a remote tool that sends the input in arbitrary pieces, and compares the agent with a plain walk over the
// frames.

#include "fuzz/fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string_view>

using namespace tvk;

namespace {

// Serves `bytes` in order, no more than `available` until the next refill, and accepts at most
// `pieceLength` bytes per write, so that a sender also meets short writes.
class Tool : public Socket {
public:
    bool open(char const*, unsigned int) override { return true; }
    void close() override {}
    unsigned int write(void const*, unsigned int length) override { return std::min(length, pieceLength); }

    int read(void* buffer, unsigned int length, bool) override
    {
        std::size_t const count = bytes.copy(static_cast<char*>(buffer), std::min(length, available), position);
        position += count;
        available -= static_cast<unsigned int>(count);
        return static_cast<int>(count);
    }

    std::string bytes;
    std::size_t position = 0;
    unsigned int pieceLength = 1;
    unsigned int available = 0;
};

/// Whether the agent ends up connected, when the tool's bytes arrive `pieceLength` at a time.
bool play(std::string const& bytes, unsigned int pieceLength)
{
    Tool tool;
    tool.bytes = bytes;
    tool.pieceLength = pieceLength;
    tool.connect("tool", 1);
    Timer timer;
    Agent::setTimer(&timer);
    Agent::setSocket(&tool);

    while (tool.position < bytes.size()) {
        std::size_t const positionBefore = tool.position;
        // One piece per poll. The poll has to take at least one byte of it, or the loop would
        // never end.
        tool.available = pieceLength;
        Agent::pollInput();
        test::require(tool.position > positionBefore, "the link is jammed");
        Agent::sendDebugMsg(DebugMessageType(), "polled");
    }

    // Asked before the disconnect. The local socket and timer are then detached, since the agent
    // outlives them.
    bool const connected = Agent::isConnected();
    Agent::disconnect();
    Agent::setSocket(nullptr);
    Agent::setTimer(nullptr);
    return connected;
}

// Walks the frames: a 12-byte header, with the payload's length in big-endian bytes 8 to 11, then
// the payload. Length bytes 0, 0, 1, 2 mean 258, so the next frame starts 270 bytes on. A frame
// that is cut off ends the walk.
bool holdsAcceptance(std::string_view bytes)
{
    constexpr std::size_t headerSize = 12;
    constexpr std::size_t largestFrame = 4096;
    while (bytes.size() >= headerSize) {
        std::uint64_t length = 0;
        for (char byte : bytes.substr(8, 4))
            length = length << 8 | static_cast<unsigned char>(byte);
        if (headerSize + length > bytes.size())
            break;
        bool const isStatus = bytes.substr(0, 5) == "\xAE\x94\x02\xCD\x03";
        // A frame over 4096 bytes in all cannot count, but the walk goes on behind it. An empty
        // payload is ruled out before its first byte is read.
        if (isStatus && length > 0 && headerSize + length <= largestFrame && bytes[headerSize] == 2)
            return true;
        bytes.remove_prefix(headerSize + length);
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // Declared first and so destroyed last, when it counts the blocks still in use.
    test::FuzzAllocator allocator;
    FuzzedDataProvider input(data, size);
    unsigned int const pieceLength = input.ConsumeIntegralInRange(1u, 6000u);
    // Padding takes a short input past the size of the agent's buffer.
    std::size_t const padding = input.ConsumeIntegralInRange(0u, 9000u);
    std::string bytes = input.ConsumeRandomLengthString();
    bytes.append(padding, '\0');
    bytes += input.ConsumeRemainingBytesAsString();

    test::require(play(bytes, pieceLength) == holdsAcceptance(bytes), "the agent misread the frames");
    return 0;
}
