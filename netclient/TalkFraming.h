#pragma once

#include <cstdint>

#include "netclient/CommHead.h"

// How talk audio from a device is framed. Devices of types 17 to 79 wrap
// every block in a COMM_HEAD packet (command 3); the others send bare
// 120-byte blocks, which a receiver tells from a packet head by its first
// 28 bytes. Which kind a device is becomes known from its open answer, so
// the rule applies only to what follows that answer.
constexpr uint32_t kTalkBlockSize = 120;
constexpr uint32_t kTalkBlockRest = kTalkBlockSize - kCommHeadSize;  // read behind the 28 bytes
constexpr uint32_t kTalkHeadMaxBody = 1024;  // a longer length word is no talk packet head

// Whether a device of this type sends bare 120-byte blocks.
constexpr bool UsesBareTalkBlocks(uint32_t deviceType)
{
    return deviceType < 17 || deviceType > 79;
}

// Whether the 28 bytes at head, from a device that sends bare blocks, start
// a bare block: they do unless they carry the magic 0x4567 and a length
// word of at most 1024, which makes them a packet head.
inline bool IsBareTalkBlock(const unsigned char* head)
{
    return WordAt(head, 0) != kCommMagic || WordAt(head, 24) > kTalkHeadMaxBody;
}
