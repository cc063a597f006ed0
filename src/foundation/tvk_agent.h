#pragma once

#include "foundation/tvk_allocated.h"

namespace tvk {

class Engine;
class Socket;
class Timer;

/// The host's own classes of debug text. The low byte of the value is sent with each message.
enum DebugMessageType : int {};

/// The process-wide end of the link to a remote debug tool. It owns none of the objects it is given, and takes no lock.
///
/// A host connects its `Socket`, installs it and a `Timer` here and calls `connect`; from then on every engine step
/// polls the link. A frame is a 12-byte header and a payload, all numbers big-endian:
///
///     AE 94 02 CD | type | 0 0 0 | payload length (4 bytes)
///     type 0, to the tool:    text length (2 bytes) | message type | text | 0 0
///     type 3, from the tool:  status, where 2 accepts the link | 3 unused bytes
class TVK_API Agent {
    TVK_ALLOCATED(Agent)

public:
    static void setSocket(Socket* socket);
    static Socket* getSocket();
    static void setTimer(Timer* timer);
    static Timer* getTimer();
    static void setEngine(Engine* engine);
    static Engine* getEngine();
    /// The seconds that `autoFlush` lets pass between two flushes; 0.05 at first.
    static void setAutoSendDelay(float seconds);
    static float getAutoSendDelay();

    /// Whether the tool has accepted the link; the socket has a state of its own.
    static bool isConnected();
    /// Polls until the tool accepts the link, however long that takes. Gives up only for want of a connected socket.
    static void connect();
    /// Flushes and ends the agent's side of the link; the socket stays connected.
    static void disconnect();

    /// Handles the frames that have arrived, without blocking.
    static void pollInput();
    static void flush();
    /// Flushes the socket if the auto-send delay has passed. With a socket there has to be a timer.
    static void autoFlush();

    /// Sends the first 1023 characters of `text` at once, if the agent is connected.
    static void sendDebugMsg(DebugMessageType type, char const* text);
    /// The protocol has no frames for these two, so they send nothing.
    static void sendPerformanceStatistics() {}
    static void sendMemoryProfile() {}

private:
    static constexpr unsigned int receiveCapacity = 4096;

    Agent() = default;
    static Agent& getInstance();

    void receiveFromSocket();
    void handleReceivedFrames();

    Socket* socket = nullptr;
    Timer* timer = nullptr;
    Engine* engine = nullptr;
    bool connected = false;
    unsigned char receiveBuffer[receiveCapacity] = {};
    unsigned int received = 0;
    float autoSendDelay = 0.05f;
    /// What is still to come of a payload too large for the buffer.
    unsigned int bytesToDiscard = 0;
    /// The connection that `received` and `bytesToDiscard` belong to.
    unsigned int connectionNumber = 0;
};

} // namespace tvk
