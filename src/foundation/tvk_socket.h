#pragma once

#include "foundation/tvk_string.h"

namespace tvk {

/// A byte connection with a send buffer. The host supplies the transport by implementing the four pure functions.
class TVK_API Socket {
    TVK_ALLOCATED(Socket)

public:
    Socket(Socket const&) = delete;
    Socket& operator=(Socket const&) = delete;
    /// Does not close the connection.
    virtual ~Socket();

    virtual bool open(char const* hostName, unsigned int portNumber) = 0;
    virtual void close() = 0;
    /// Delivers up to `length` bytes and returns their number; less than 1 means that there is nothing more now.
    virtual int read(void* buffer, unsigned int length, bool blocking) = 0;
    /// Sends up to `length` bytes and returns their number; 0 means that none can be sent now.
    virtual unsigned int write(void const* data, unsigned int length) = 0;

    /// Opens a connection, after ending the present one as `disconnect` does.
    bool connect(char const* hostName, unsigned int portNumber);
    /// Closes a live connection and drops the bytes that were not sent over it.
    void disconnect();

    /// Adds to the send buffer; nothing is written before `flush`.
    void send(void const* data, unsigned int length);
    /// Writes as much of the send buffer as the transport takes; the rest waits for the next flush.
    void flush();

    /// Reads until `length` bytes are there or the transport has no more, and returns their number.
    unsigned int receive(void* buffer, unsigned int length) { return receiveBytes(buffer, length, false); }
    unsigned int receiveBlocking(void* buffer, unsigned int length) { return receiveBytes(buffer, length, true); }

    bool isConnected() const { return connected; }
    String const& getHost() const { return host; }
    unsigned int getPort() const { return port; }

protected:
    Socket();

private:
    friend class Agent;

    unsigned int receiveBytes(void* buffer, unsigned int length, bool blocking);

    bool connected = false;
    unsigned char* sendBuffer = nullptr;
    String host;
    unsigned int port = 0;
    unsigned int capacity = 0;
    unsigned int used = 0;
    /// Tells the latest connection from every other one of the process.
    unsigned int connectionNumber = 0;
};

} // namespace tvk
