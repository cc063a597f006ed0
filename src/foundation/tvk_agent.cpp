/*
 * Speaks the framed protocol of a remote debug tool through one Agent instance, whose state the
 * static methods share. Input goes from the socket into a fixed buffer, whole frames are taken
 * from its front, and an acceptance sets the flag that `sendDebugMsg` and `flush` check. Output
 * goes to the socket field by field and is then flushed. A socket has to be installed before
 * `connect` can do anything.
 */
#include "foundation/tvk_agent.h"

#include "foundation/tvk_assert.h"
#include "foundation/tvk_socket.h"
#include "foundation/tvk_storage.h"
#include "foundation/tvk_timer.h"

#include <algorithm>

namespace tvk {

namespace {

enum FrameType : unsigned char { DEBUG_MESSAGE = 0, CONNECTION_STATUS = 3 };

constexpr std::uint32_t frameMagic = 0xAE9402CD;
constexpr unsigned int typeOffset = 4;
constexpr unsigned int lengthOffset = 8;
constexpr unsigned int headerSize = 12;

constexpr unsigned char statusAccepted = 2;
constexpr unsigned int longestMessage = 1023;
/// The text's length, the message type and the two closing zeros.
constexpr unsigned int messageOverhead = 5;

std::uint32_t readBigEndian(unsigned char const* bytes)
{
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

/// Sends the low `size` bytes of `value`.
void sendBigEndian(Socket& socket, std::uint32_t value, int size)
{
    // Goes from the highest wanted byte down: 300 with size 2 takes the shifts 8 and 0 and sends
    // 01 2C.
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) {
        auto const byte = static_cast<unsigned char>(value >> shift);
        socket.send(&byte, 1);
    }
}

void sendHeader(Socket& socket, FrameType type, unsigned int payloadLength)
{
    sendBigEndian(socket, frameMagic, 4);
    sendBigEndian(socket, type, 1);
    sendBigEndian(socket, 0, 3);
    sendBigEndian(socket, payloadLength, 4);
}

bool isAcceptance(unsigned char const* frame, unsigned int payloadLength)
{
    // The order of the tests matters: the status byte is read only once the payload is known to
    // have one.
    return readBigEndian(frame) == frameMagic && frame[typeOffset] == CONNECTION_STATUS && payloadLength >= 1 &&
           frame[headerSize] == statusAccepted;
}

bool isLive(Socket const* socket)
{
    return socket && socket->isConnected();
}

} // namespace

Agent& Agent::getInstance()
{
    static Agent instance;
    return instance;
}

void Agent::setSocket(Socket* socket)
{
    getInstance().socket = socket;
}

Socket* Agent::getSocket()
{
    return getInstance().socket;
}

void Agent::setTimer(Timer* timer)
{
    getInstance().timer = timer;
}

Timer* Agent::getTimer()
{
    return getInstance().timer;
}

void Agent::setEngine(Engine* engine)
{
    getInstance().engine = engine;
}

Engine* Agent::getEngine()
{
    return getInstance().engine;
}

void Agent::setAutoSendDelay(float seconds)
{
    getInstance().autoSendDelay = seconds;
}

float Agent::getAutoSendDelay()
{
    return getInstance().autoSendDelay;
}

bool Agent::isConnected()
{
    return getInstance().connected;
}

void Agent::connect()
{
    while (!isConnected() && isLive(getSocket()))
        pollInput();
}

void Agent::disconnect()
{
    // Has to come before the flag is cleared, since `flush` does nothing on a link that is not
    // connected.
    flush();
    getInstance().connected = false;
}

void Agent::pollInput()
{
    if (!isLive(getSocket()))
        return;
    getInstance().receiveFromSocket();
    getInstance().handleReceivedFrames();
}

void Agent::flush()
{
    if (isConnected() && getSocket())
        getSocket()->flush();
}

void Agent::autoFlush()
{
    if (!getSocket())
        return;
    TVK_ASSERT(getTimer() != nullptr);
    if (getTimer()->getTime() > getAutoSendDelay()) {
        getTimer()->reset();
        getSocket()->flush();
    }
}

void Agent::sendDebugMsg(DebugMessageType type, char const* text)
{
    if (!isConnected() || !getSocket())
        return;
    unsigned int length = 0;
    // Stops at the limit, so a longer text is cut. For "abc" the length is 3, the payload 8 bytes
    // and the whole frame 20.
    while (text && length < longestMessage && text[length])
        ++length;

    Socket& link = *getSocket();
    sendHeader(link, DEBUG_MESSAGE, length + messageOverhead);
    sendBigEndian(link, length, 2);
    sendBigEndian(link, static_cast<std::uint32_t>(type), 1);
    link.send(text, length);
    sendBigEndian(link, 0, 2);
    link.flush();
}

void Agent::receiveFromSocket()
{
    // Half a frame or a discard count left from an earlier connection would shift the frame
    // boundaries of the new one, so both start again at zero.
    if (connectionNumber != socket->connectionNumber) {
        connectionNumber = socket->connectionNumber;
        received = 0;
        bytesToDiscard = 0;
    }
    // There is room for at least one byte: `handleReceivedFrames` leaves only an incomplete frame,
    // which would be at most 4096 bytes long when whole.
    received += socket->receive(receiveBuffer + received, receiveCapacity - received);
}

void Agent::handleReceivedFrames()
{
    unsigned char const* next = receiveBuffer;
    auto const consume = [&](unsigned int count) {
        next += count;
        received -= count;
    };

    for (;;) {
        unsigned int const discarded = std::min(bytesToDiscard, received);
        bytesToDiscard -= discarded;
        consume(discarded);
        if (received < headerSize)
            break;

        // The length is the peer's word: it is compared, never added to, until it is known to be small.
        std::uint32_t const payloadLength = readBigEndian(next + lengthOffset);
        if (payloadLength > receiveCapacity - headerSize) {
            // With a 5000-byte payload and a full buffer, 4084 bytes go in the next round and the
            // other 916 as later polls bring them.
            bytesToDiscard = payloadLength;
            consume(headerSize);
        } else if (payloadLength <= received - headerSize) {
            connected = connected || isAcceptance(next, payloadLength);
            consume(headerSize + payloadLength);
        } else {
            break;
        }
    }
    // The start of an incomplete frame moves to the front, where the next receive appends to it.
    moveElements(receiveBuffer, next, received);
}

} // namespace tvk
