#pragma once

#include <cstdint>

#include "base/SafePointer.h"
#include "model/device/DeviceIdentity.h"
#include "model/network/HostNetwork.h"
#include "protocol/CommandParam.h"

class ByteBuffer;

// The frames that the SDK searches and the multicast modifier exchange, as
// pure functions over bytes: no sockets, no state. Each function makes sure
// the data classes are registered before it writes or reads a body.
namespace sdk_search {

constexpr uint32_t kDiscoveryRequest = 30539;
constexpr uint32_t kUnicastSearchRequest = 30541;
constexpr uint32_t kUnicastSearchAnswer = 30542;
constexpr uint32_t kHostNetworkConfigure = 32506;
constexpr uint32_t kHostNetworkConfigureAnswer = 32505;

}  // namespace sdk_search

// A body-less request frame (head flags clear, request id 0, the given
// command id and sequence; the body is the empty "Parameters" root) into out.
// False when the frame cannot be built.
bool createSearchRequest(uint32_t commandId, uint16_t sequence, ByteBuffer& out);

// Reads one datagram as an SDK command; false for anything else.
bool parseSearchCommand(const ByteBuffer& in, SafePointer<CommandParam>& out);

// The first DeviceSummaryInfo among the top-level objects of an SDK
// command's body (one nested inside another element does not count); false
// when there is none or the command is not an SDK command.
bool takeDeviceSummary(const SafePointer<CommandParam>& command, DeviceSummaryInfo& summary);

// The command id of an SDK command (0 for another kind of record).
uint32_t commandIdOf(const SafePointer<CommandParam>& command);

// An answer of the unicast search: 0 and its summary; -233 when the datagram
// is not an SDK command; -501 for another command id or a body without a
// DeviceSummaryInfo. The summary is changed only on 0.
int parseUnicastSearchAnswer(const ByteBuffer& in, DeviceSummaryInfo& summary);

// The multicast configuration command for one device: the scrambled user
// name and password (an empty text stays empty; nothing else of the user is
// sent), the device ID, adapter type 0, the host network's IP version and a
// copy of the host network. 0, -663 when a credential cannot be scrambled,
// -234 when the frame cannot be built. The clear credentials are neither
// kept nor logged.
int createHostNetworkCommand(uint16_t sequence, uint32_t requestId, const HostNetwork& network,
                             const User& user, const DeviceId& deviceId, ByteBuffer& out);

// Judges one datagram received while the configuration waits for its answer.
// matched is set when it is the answer (command 32505 with the request id and
// sequence sent). Returns, when matched: 0 when the answer's Result code is
// 0, the code itself when it is negative, -501 for a positive code, -404 when
// the answer carries no Result. When not matched: -233 for a datagram that is
// not an SDK command, else -501.
int checkHostNetworkAnswer(const ByteBuffer& in, uint16_t sequence, uint32_t requestId, bool& matched);
