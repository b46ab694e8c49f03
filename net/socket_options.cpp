/*
 * Wraps setsockopt at the SOL_SOCKET level and turns its zero for success into true.
 */
#include "net/socket_options.h"

#include <sys/socket.h>

bool setSocketOption(int fd, int name, int value)
{
    return setsockopt(fd, SOL_SOCKET, name, &value, sizeof value) == 0;
}

bool setSocketLinger(int fd, int seconds)
{
    linger l = {};
    l.l_onoff = 1;
    l.l_linger = seconds;
    return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0;
}

bool setSocketLingerOff(int fd)
{
    // Zeroed, l_onoff is 0, which turns lingering off.
    linger l = {};
    return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0;
}

bool setSocketBuffersAndLinger(int fd, int lingerSeconds)
{
    // Each result is stored before the && so that one refused option does not short-circuit the
    // calls after it.
    const bool sendSet = setSocketOption(fd, SO_SNDBUF, kSocketBufferBytes);
    const bool receiveSet = setSocketOption(fd, SO_RCVBUF, kSocketBufferBytes);
    const bool lingerSet = setSocketLinger(fd, lingerSeconds);
    return sendSet && receiveSet && lingerSet;
}
