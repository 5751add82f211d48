#pragma once

#include <netinet/in.h>

#include <cstdint>

// Socket helpers shared by the TCP and UDP classes of the library.
namespace netbase {

enum class Wait { ready, timeout, woken, failed };

// Waits until fd is readable (POLLIN; a hang-up or error counts as readable,
// so the read reports it), at most timeoutMs (-1: no limit). wakeFd, when
// not -1, ends the wait early with Wait::woken once it is readable.
Wait WaitReadable(int fd, int timeoutMs, int wakeFd);
// The same for writability.
Wait WaitWritable(int fd, int timeoutMs);

// SO_KEEPALIVE on, then idle time and probe interval in whole seconds
// (rounded up, at least 1). Failures are ignored.
void SwitchKeepAlive(int fd, int32_t idleMs, int32_t intervalMs);

bool SetReceiveBuffer(int fd, int32_t bytes);
bool SetSendBuffer(int fd, int32_t bytes);
bool SetBlocking(int fd, bool blocking);

void CloseSocket(int& fd);

// The sockaddr form of a host-order address and port.
void FillAddress(sockaddr_in& out, uint32_t address, uint16_t port);

}  // namespace netbase
