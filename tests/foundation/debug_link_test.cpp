/*
 * Drives the static agent and the buffered socket below it through a scripted transport that
 * splits input, takes output in small pieces, hangs up and redials. Packets queued in the script
 * reach the agent when it polls or connects, and an acceptance frame marks it as connected.
 * Outgoing bytes gather in the socket until a flush hands them to the script, whose record is
 * compared byte for byte. Since the agent's state is static, the fixture resets it before and
 * after each test. The timer is checked separately against the system's clock.
 */
#include "core/tvk_engine.h"
#include "foundation/tvk_agent.h"
#include "foundation/tvk_socket.h"
#include "foundation/tvk_timer.h"
#include "support/memory_check.h"

#include <chrono>
#include <climits>
#include <deque>
#include <string>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <unistd.h>
#endif

using namespace tvk;
using namespace std::string_literals;

namespace {

/// A transport that delivers its input in the packets given, with a pause after each, and writes in small bites.
class ScriptedSocket : public Socket {
public:
    bool open(char const* hostName, unsigned int) override { return hostName != "unreachable"s; }
    void close() override { ++closes; }

    // Hands out at most 7 bytes a call. When a packet is used up, one read returns 0 and removes
    // it, which is the pause: 12 bytes arrive as 7, 5, 0. An empty packet is thus a pause and
    // nothing else.
    int read(void* buffer, unsigned int length, bool blocking) override
    {
        lastReadBlocked = blocking;
        if (packets.empty()) {
            if (hangsUp)
                disconnect();
            return -1;
        }
        std::size_t const count = packets.front().copy(static_cast<char*>(buffer), std::min(length, 7u));
        packets.front().erase(0, count);
        if (count == 0)
            packets.pop_front();
        // The pause must remain a 0, so it is never overstated.
        return static_cast<int>(count + overstatement * (count != 0));
    }

    unsigned int write(void const* data, unsigned int length) override
    {
        // Takes at most 5 bytes, and nothing once the room is used up, so the caller has to keep
        // the rest and try again.
        unsigned int const count = std::min({length, room, 5u});
        written.append(static_cast<char const*>(data), count);
        room -= count;
        // Both calls re-enter the socket while its flush is still waiting for this write to
        // return.
        if (room == 0 && hangsUp)
            disconnect();
        if (room == 0 && redials)
            connect("tool", 4000);
        return count;
    }

    std::deque<std::string> packets;
    std::string written;
    unsigned int room = UINT_MAX;
    bool hangsUp = false;
    bool redials = false;
    bool lastReadBlocked = false;
    int closes = 0;
    /// How many bytes each read claims beyond those it delivers.
    int overstatement = 0;
};

std::string const magic = "\xAE\x94\x02\xCD";
// A frame is 4 bytes of magic, 4 for the type, 4 for the payload's length with the highest byte
// first, and the payload, here 16 bytes in all. The suffix s keeps the zero bytes, at which a
// plain literal would end.
std::string const acceptance = magic + "\3\0\0\0"s + "\0\0\0\4"s + "\2\0\0\0"s;
// The length is 2^32 - 12, so adding the 12 bytes of the header in 32 bits would wrap round to 0.
std::string const endlessHeader = magic + "\3\0\0\0"s + "\xFF\xFF\xFF\xF4";

std::string makeFrame(char type, std::string const& payload)
{
    // Only the lower two bytes of the length are filled in, so a payload may have up to 65,535
    // bytes.
    char const length[] = {0, 0, static_cast<char>(payload.size() >> 8), static_cast<char>(payload.size())};
    return magic + type + "\0\0\0"s + std::string(length, 4) + payload;
}

/// A payload full of acceptances, which would count if the agent lost its place in the stream.
std::string makeDecoys(std::size_t length)
{
    std::string payload;
    while (payload.size() < length)
        payload += acceptance;
    return payload.substr(0, length);
}

class DebugLink : public test::MemoryTest {
protected:
    DebugLink() { startAfresh(); }

    ~DebugLink() override
    {
        // The agent outlives the fixture and must not keep pointers to its socket or to a test's
        // timer.
        Agent::setSocket(nullptr);
        Agent::setTimer(nullptr);
        Agent::disconnect();
    }

    void startAfresh()
    {
        Agent::disconnect();
        socket.connect("tool", 4000);
        Agent::setSocket(&socket);
    }

    /// Polls until the packets have been read, and tells whether the agent is connected then.
    bool deliver(std::deque<std::string> packets)
    {
        socket.packets = std::move(packets);
        // A packet leaves the script only with its pause, so the loop ends when the agent has read
        // each one completely.
        while (!socket.packets.empty())
            Agent::pollInput();
        return Agent::isConnected();
    }

    ScriptedSocket socket;
};

TEST_F(DebugLink, OnlyAnAcceptanceConnectsWhereverTheInputIsSplit)
{
    std::string const others[] = {
        "",
        makeFrame(3, "\1\0\0\0"s),
        makeFrame(4, "\2\0\0\0"s),
        "\xAE\x94\x02\xCC" + acceptance.substr(4),
        // An empty status frame, with a 2 left in the buffer where its status would be and another right behind it.
        makeFrame(0, "\2") + makeFrame(3, "") + "\2\2\2\2\2\2\2\2\0\0\0\0"s,
        makeFrame(0, makeDecoys(40)),
    };
    for (std::string const& other : others) {
        // With the last of the 16 bytes held back, the agent must not be connected yet, and that
        // single byte must then suffice. This also shows that it found the frame's start behind
        // the other input.
        std::string const allButLast = other + acceptance.substr(0, 15);
        for (std::size_t split = 0; split <= allButLast.size(); ++split) {
            startAfresh();
            ASSERT_FALSE(deliver({allButLast.substr(0, split), allButLast.substr(split)})) << split;
            ASSERT_TRUE(deliver({acceptance.substr(15)})) << split;
        }
    }
    // Polling must not wait for input.
    EXPECT_FALSE(socket.lastReadBlocked);
}

TEST_F(DebugLink, OnePollHandlesEveryFrameThatHasArrived)
{
    // The frame of type 1 is passed over, the status 2 connects, and the status 1 after it does
    // not undo that.
    socket.packets = {makeFrame(1, "first") + makeFrame(3, "\2") + makeFrame(3, "\1")};
    Agent::pollInput();
    EXPECT_TRUE(Agent::isConnected());
}

TEST_F(DebugLink, AFrameTooLargeForTheBufferIsSkippedExactly)
{
    // With the 12 bytes of its header, a payload of 4,084 makes 4,096 and still fits; one byte
    // more does not.
    for (std::size_t const length : {4084, 4085, 5000, 20000}) {
        // The frames that are too large have type 3 and begin with a 2, so they would connect if
        // they were evaluated instead of skipped. The one that fits gets type 0, because it is
        // evaluated.
        std::string const frame = makeFrame(3 * (length > 4084), "\2" + makeDecoys(length - 1));
        for (std::size_t const split : {0, 5, 12, 13, 4095, 4096}) {
            SCOPED_TRACE(testing::Message() << length << " split at " << split);
            startAfresh();
            EXPECT_FALSE(deliver({frame.substr(0, split), frame.substr(split) + acceptance.substr(0, 15)}));
            EXPECT_TRUE(deliver({acceptance.substr(15)}));
        }
    }
}

TEST_F(DebugLink, AnUnfinishedFrameDoesNotCarryOverToAnotherConnection)
{
    // Either a header that breaks off after 5 bytes, or one whose length would swallow anything
    // that follows.
    for (std::string const& unfinished : {acceptance.substr(0, 5), endlessHeader + acceptance}) {
        startAfresh();
        ASSERT_FALSE(deliver({unfinished}));
        // The socket redials without the agent being told, so the agent has to notice the new
        // connection by itself.
        socket.connect("tool", 4000);
        EXPECT_TRUE(deliver({acceptance}));

        ScriptedSocket earlier;
        earlier.connect("tool", 4000);
        earlier.packets = {unfinished};
        startAfresh();
        // The same again with another socket, which leaves the agent in the middle of a frame when
        // it is replaced.
        Agent::setSocket(&earlier);
        Agent::pollInput();
        Agent::setSocket(&socket);
        EXPECT_TRUE(deliver({acceptance}));
    }
}

TEST_F(DebugLink, ConnectWaitsForTheToolOnlyOnALiveSocket)
{
    // The pauses before and within the acceptance must not end the wait.
    socket.packets = {"", "", acceptance.substr(0, 3), "", acceptance.substr(3)};
    Agent::connect();
    EXPECT_TRUE(Agent::isConnected());

    Agent::disconnect();
    // The transport now hangs up when its script runs out, so the first call has to give up
    // waiting and the second meets a dead socket. Either would hang if it waited for an acceptance
    // regardless.
    socket.hangsUp = true;
    Agent::connect();
    Agent::connect();
    EXPECT_FALSE(Agent::isConnected());

    Agent::setSocket(nullptr);
    Agent::connect();
    Agent::pollInput();
    Agent::autoFlush();
    EXPECT_FALSE(Agent::isConnected());
}

TEST_F(DebugLink, MessagesGoOutAsExactFramesHoweverLittleTheTransportTakes)
{
    // Without an acceptance the message is dropped. Had it been queued, it would come out in front
    // of the first frame below.
    Agent::sendDebugMsg(DebugMessageType{1}, "before the acceptance");
    ASSERT_TRUE(deliver({acceptance}));

    // The payload holds the text's length in two bytes, the lowest byte of the type, the text and
    // two zeros: 3 + 5 + 2 = 10. The type 0x107 is therefore sent as 7.
    std::string const hello = magic + "\0\0\0\0"s + "\0\0\0\x0A"s + "\0\5\x07hello\0\0"s;
    // The text of 2,000 characters is cut to 1,023, which is 3 * 256 + 255, so the payload has
    // 1,028 bytes, or 4 * 256 + 4.
    std::string const cut = magic + "\0\0\0\0"s + "\0\0\4\4"s + "\3\xFF\x09" + std::string(1023, 'x') + "\0\0"s;
    // Stops the transport at each byte of the first frame and of the second one's header and 3
    // leading bytes.
    for (unsigned int room = 0; room <= hello.size() + 15; ++room) {
        socket.written.clear();
        socket.room = room;
        Agent::sendDebugMsg(DebugMessageType{0x107}, "hello");
        Agent::sendDebugMsg(DebugMessageType{9}, std::string(2000, 'x').c_str());
        ASSERT_EQ(socket.written, (hello + cut).substr(0, room));

        socket.room = UINT_MAX;
        // The rest must follow without a gap or a repeated byte.
        Agent::flush();
        ASSERT_EQ(socket.written, hello + cut);
    }
}

TEST_F(DebugLink, UnsentBytesEndWithTheirConnectionButNotWithTheAgent)
{
    ASSERT_TRUE(deliver({acceptance}));
    socket.room = 2;
    socket.send("kept", 4);
    // Sends what the transport takes, here 2 bytes, and leaves the socket connected, so the flush
    // below can deliver the other two.
    Agent::disconnect();
    EXPECT_EQ(socket.written, "ke");
    socket.room = UINT_MAX;
    socket.flush();

    socket.send("lost", 4);
    // The host name passed in is the socket's own string, which must survive the closing of the
    // old connection. The unsent bytes must not reach the new one.
    EXPECT_TRUE(socket.connect(socket.getHost().getArray(), 1));
    EXPECT_EQ(socket.getHost(), "tool");
    socket.flush();
    socket.send("lost", 4);
    socket.disconnect();

    // Bytes sent while there is no connection wait for the next one, and a failed attempt does not
    // discard them.
    socket.send(" early", 6);
    EXPECT_FALSE(socket.connect("unreachable", 2));
    EXPECT_TRUE(!socket.isConnected() && socket.getHost().isEmpty() && socket.getPort() == 0);
    socket.connect("tool", 3);
    socket.flush();
    EXPECT_EQ(socket.written, "kept early");
    // The redial and the disconnect each close once. Neither the agent's disconnect nor the failed
    // attempt closes anything.
    EXPECT_EQ(socket.closes, 2);
}

TEST_F(DebugLink, ATransportMayHangUpOrRedialInTheMiddleOfAFlush)
{
    socket.hangsUp = true;
    for (bool const redials : {false, true}) {
        socket.redials = redials;
        socket.written.clear();
        socket.room = 7;
        socket.send("0123456789", 10);
        // The transport takes 5 and then 2 bytes before it hangs up. The remaining 789 belongs to
        // the old connection and must be dropped, even if a new one already stands when the write
        // returns.
        socket.flush();
        EXPECT_EQ(socket.isConnected(), redials);

        socket.room = UINT_MAX;
        if (!redials)
            socket.connect("tool", 4000);
        socket.send("new", 3);
        socket.flush();
        EXPECT_EQ(socket.written, "0123456new");
    }
}

TEST_F(DebugLink, AnEnginePollsAConnectedAgentInItsStepAndFlushesItWhenItGoes)
{
    {
        Engine engine(nullptr);
        socket.packets = {acceptance};
        engine.simulate(0.01f);
        // The acceptance is still in the script, because a step does not poll while the agent is
        // unconnected.
        ASSERT_FALSE(Agent::isConnected()) << "a step leaves the handshake to the host";
        Agent::connect();

        socket.packets = {makeFrame(1, "ping")};
        engine.simulate(0.01f);
        EXPECT_TRUE(socket.packets.empty());

        socket.send("last words", 10);
        // Sending only buffers; the bytes go out when the engine's destructor flushes the agent.
        EXPECT_EQ(socket.written, "");
    }
    EXPECT_EQ(socket.written, "last words");
}

TEST_F(DebugLink, ReceivingGathersReadsUpToTheLengthOrAPause)
{
    char text[20] = {};
    socket.packets = {"0123456789ab", "later"};
    // Two reads of 7 and 3 bytes fill the length. The next call gets the remaining two and stops
    // at the pause, without touching the second packet.
    EXPECT_EQ(socket.receiveBlocking(text, 10), 10u);
    EXPECT_TRUE(socket.lastReadBlocked);
    EXPECT_EQ(socket.receive(text + 10, 9), 2u);
    socket.disconnect();
    EXPECT_EQ(socket.receive(text, 9), 0u);
    EXPECT_STREQ(text, "0123456789ab");
}

TEST_F(DebugLink, ATransportThatClaimsMoreThanItWasAskedForIsHeldToTheLength)
{
    socket.overstatement = 5000;
    char text[8] = {};
    socket.packets = {"0123456789"};
    // The transport delivers 4 bytes and claims 5,004.
    EXPECT_EQ(socket.receive(text, 4), 4u);
    EXPECT_EQ(socket.receiveBlocking(text + 4, 3), 3u);

    // The agent's buffer takes no more than it holds, however often the transport exaggerates.
    socket.packets = {makeFrame(1, makeDecoys(4000)), makeFrame(1, makeDecoys(4000)), acceptance};
    // The bytes claimed in excess garble the stream, so nothing is asserted about the connection,
    // and the limit ends the loop in any case.
    for (int poll = 0; poll < 100 && !socket.packets.empty(); ++poll)
        Agent::pollInput();
}

TEST_F(DebugLink, AutoFlushWaitsForTheDelay)
{
    float const usualDelay = Agent::getAutoSendDelay();
    EXPECT_EQ(usualDelay, 0.05f);
    Timer timer;
    Agent::setTimer(&timer);
    socket.send("due", 3);

    Agent::setAutoSendDelay(1e6f);
    Agent::autoFlush();
    EXPECT_EQ(socket.written, "");
    // Any elapsed time exceeds a negative delay, so the flush is due at once. It does not depend
    // on an acceptance, which this test never delivers.
    Agent::setAutoSendDelay(-1);
    Agent::autoFlush();
    EXPECT_EQ(socket.written, "due");
    // The delay is static and would otherwise carry over into later tests.
    Agent::setAutoSendDelay(usualDelay);
}

/// Brackets a timer's interval with the system's clock from within and without, so that load cannot fail the test.
void expectTimerAgreesWithTheClock()
{
    using Clock = std::chrono::steady_clock;
    auto const secondsSince = [](Clock::time_point from) {
        return std::chrono::duration<float>(Clock::now() - from).count();
    };
    Timer timer;
    // Gives the timer some time to forget: if the reset did nothing, the measured time would
    // include these 10 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

    Clock::time_point const beforeReset = Clock::now();
    timer.reset();
    Clock::time_point const afterReset = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The readings are nested: this interval lies within the timer's, and the one that ends last
    // encloses it. A delay between any two lines then widens the bounds instead of breaking them.
    float const atLeast = secondsSince(afterReset);
    float const measured = timer.getTime();
    float const atMost = secondsSince(beforeReset);

    EXPECT_GT(measured, 0.9f * atLeast);
    EXPECT_LT(measured, 1.1f * atMost);
}

TEST(Timer, AgreesWithTheSystemClock)
{
    expectTimerAgreesWithTheClock();
}

#ifndef _WIN32
TEST(Timer, AgreesWithTheSystemClockAfterAnInterruptedCalibration)
{
    // The handler holds the thread up until well after the calibration should have ended.
    auto const previous = std::signal(SIGALRM, [](int) { usleep(200000); });
    // The alarm comes after 30 ms and its handler sleeps for 200 ms on the thread it interrupts.
    ualarm(30000, 0);
    Timer::calibrate();
    // Cancels an alarm that has not gone off yet. Under the restored handler it could end the
    // process, which is what SIGALRM does by default.
    ualarm(0, 0);
    std::signal(SIGALRM, previous);

    expectTimerAgreesWithTheClock();
}
#endif

} // namespace
