#pragma once

// The transform that the login applies to the user name before it reaches
// the network SDK. Devices that this tool logs into undo the same transform,
// so the constant is part of the login's contract.

#include <cstddef>
#include <string>

// Added (modulo 256) to every transformed byte.
constexpr unsigned char kUserNameShift = 3;
// Names up to this length have their first eight bytes shifted (the name,
// its terminating zero and zeros after it); longer names only their first.
constexpr size_t kUserNameShortLength = 8;
// The transformed name fills a 32-byte buffer with its terminating zero.
constexpr size_t kUserNameOutputSize = 32;
constexpr size_t kUserNameMaxLength = kUserNameOutputSize - 1;

// Writes the transformed name into out (zero-filled first). A name longer
// than kUserNameMaxLength does not fit: false, out all zeros.
bool TransformUserName(const std::string& name, unsigned char (&out)[kUserNameOutputSize]);
