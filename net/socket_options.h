#pragma once
// Options every socket of PELKSocket gets, and the block size of its
// transfers. Plain calls on a descriptor the caller owns.

// The kernel's send and receive buffers of each socket, and the most one
// read takes or one send hands over at a time.
inline constexpr int kSocketBufferBytes = 65'536;

// Sets both kernel buffers to kSocketBufferBytes and lingering on close for
// `lingerSeconds` (0: closing resets the connection). Tries all three;
// false when one failed.
bool setSocketBuffersAndLinger(int fd, int lingerSeconds);

// Lingering on close for `seconds`; false when refused.
bool setSocketLinger(int fd, int seconds);
// No lingering: close returns at once and the system sends what is left.
bool setSocketLingerOff(int fd);

// One integer option at the socket level (SO_KEEPALIVE, ...); false when refused.
bool setSocketOption(int fd, int name, int value);
