#include "foundation/tvk_socket.h"

#include "foundation/tvk_memorymanager.h"
#include "foundation/tvk_storage.h"

#include <algorithm>

namespace tvk {

namespace {

constexpr unsigned int initialCapacity = 1024;

unsigned int connectionsMade = 0;

} // namespace

Socket::Socket()
    : sendBuffer(static_cast<unsigned char*>(allocateStorage(initialCapacity, 1, L"Socket Data"))),
      capacity(initialCapacity)
{}

Socket::~Socket()
{
    MemoryManager::deallocate(sendBuffer);
}

bool Socket::connect(char const* hostName, unsigned int portNumber)
{
    // A host that reconnects passes the text of getHost(), which disconnecting empties.
    String const name(hostName);
    disconnect();
    if (!open(name.getArray(), portNumber))
        return false;
    host = name;
    port = portNumber;
    connectionNumber = ++connectionsMade;
    connected = true;
    return true;
}

void Socket::disconnect()
{
    if (!connected)
        return;
    close();
    connected = false;
    host = "";
    port = 0;
    used = 0;
}

void Socket::send(void const* data, unsigned int length)
{
    std::uint64_t const needed = std::uint64_t{used} + length + 1;
    if (needed >= capacity) {
        sendBuffer = static_cast<unsigned char*>(reallocateStorage(sendBuffer, 2 * needed, 1));
        capacity = static_cast<unsigned int>(2 * needed);
    }
    moveElements(sendBuffer + used, static_cast<unsigned char const*>(data), length);
    used += length;
}

void Socket::flush()
{
    unsigned int const connection = connectionNumber;
    unsigned int sent = 0;
    while (connected && sent < used) {
        unsigned int const remaining = used - sent;
        unsigned int const written = write(sendBuffer + sent, remaining);
        // A transport that fails may disconnect, or connect anew, from within write(); either empties the buffer.
        if (!connected || connectionNumber != connection)
            return;
        if (written == 0)
            break;
        sent += std::min(written, remaining);
    }
    used -= sent;
    moveElements(sendBuffer, sendBuffer + sent, used);
}

unsigned int Socket::receiveBytes(void* buffer, unsigned int length, bool blocking)
{
    unsigned int received = 0;
    while (connected && received < length) {
        unsigned int const wanted = length - received;
        int const delivered = read(static_cast<unsigned char*>(buffer) + received, wanted, blocking);
        if (delivered < 1)
            break;
        // The count is the transport's word; no more than was asked for can be in the buffer.
        received += std::min(static_cast<unsigned int>(delivered), wanted);
    }
    return received;
}

} // namespace tvk
