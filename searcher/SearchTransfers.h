#pragma once

#include "base/SafePointer.h"
#include "protocol/Transfer.h"

// A UDP transfer of ipVersion (1: IPv4, 2: IPv6) from the registered UDP
// factory, its socket made and its address reusable, in out. 0, or -217
// without a UDP factory, -202 when the factory throws, -2 when it makes
// nothing, or the code of the failed socket (out unchanged on failure).
int openReusableUdpTransfer(int ipVersion, SafePointer<ITransfer>& out);
