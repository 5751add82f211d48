/*
 * SDK discovery commands are turned into frames and received datagrams are judged here. The
 * builders fill a head and a body list and pass both through frameCommand; the readers parse the
 * bytes into a command and check its kind before they look at head or body. Apart from the
 * one-time registration of data classes, nothing is kept between calls, so the caller must
 * remember the sequence and request id it sent.
 */
#include "searcher/SDKSearchCommands.h"

#include <memory>

#include "base/ByteBuffer.h"
#include "base/ErrorCodes.h"
#include "base/HoldNew.h"
#include "base/Scramble.h"
#include "protocol/CommandProtocolParser.h"
#include "protocol/bodies_xml/EtDeviceBodies.h"
#include "protocol/bodies_xml/EtSessionBodies.h"
#include "registration/AllDomains.h"

namespace {

void ensureDomains()
{
    // A static local is initialised once, even when several threads arrive together, so later
    // calls cost only a check.
    static const bool registered = registerAllDomains();
    (void)registered;
}

bool frameCommand(const SDKCommandHeadInfo& head, const CommandBodyList& body, ByteBuffer& out)
{
    ensureDomains();
    std::unique_ptr<SDKCommandParam> record(new SDKCommandParam());
    record->setHead(head);
    record->setBody(body);
    // The record's ownership moves into the command here; record is null afterwards and must not
    // be used.
    SafePointer<CommandParam> command = holdNew<CommandParam>(std::move(record));
    SDKCommandParser parser;
    return parser.createCommand(command, out);
}

SDKCommandHeadInfo makeHead(uint32_t commandId, uint16_t sequence, uint32_t requestId)
{
    SDKCommandHeadInfo head;
    head.setKind(kSDKCommandKind);
    head.setVersion(1);
    head.setSequence(sequence);
    head.setCommandId(commandId);
    head.setRequestId(requestId);
    return head;
}

const SDKCommandParam* asSDKCommand(const SafePointer<CommandParam>& command)
{
    // The kind test is what makes the cast below valid. The pointer returned is borrowed from
    // command and must not outlive it.
    if (command.isNull() || command->getKind() != kSDKCommandKind)
        return nullptr;
    return static_cast<const SDKCommandParam*>(command.get());
}

}  // namespace

bool createSearchRequest(uint32_t commandId, uint16_t sequence, ByteBuffer& out)
{
    return frameCommand(makeHead(commandId, sequence, 0), CommandBodyList(), out);
}

bool parseSearchCommand(const ByteBuffer& in, SafePointer<CommandParam>& out)
{
    ensureDomains();
    SDKCommandParser parser;
    return parser.parseCommand(in, out);
}

uint32_t commandIdOf(const SafePointer<CommandParam>& command)
{
    const SDKCommandParam* record = asSDKCommand(command);
    // The 0 for other records equals none of the command ids in sdk_search, so callers can compare
    // without a separate check.
    return record ? record->getHead().getCommandId() : 0;
}

bool takeDeviceSummary(const SafePointer<CommandParam>& command, DeviceSummaryInfo& summary)
{
    const SDKCommandParam* record = asSDKCommand(command);
    if (!record)
        return false;
    const CommandBodyList body = record->getBody();
    return getBodyObject<DeviceSummaryInfo>(body, summary);
}

int parseUnicastSearchAnswer(const ByteBuffer& in, DeviceSummaryInfo& summary)
{
    SafePointer<CommandParam> command;
    if (!parseSearchCommand(in, command))
        return kSdkPacketPayloadBad;
    // The id is tested before the body, so a summary carried by another command is refused.
    if (commandIdOf(command) != sdk_search::kUnicastSearchAnswer)
        return kSdkUnexpectedAnswer;
    return takeDeviceSummary(command, summary) ? 0 : -501;
}

int createHostNetworkCommand(uint16_t sequence, uint32_t requestId, const HostNetwork& network,
                             const User& user, const DeviceId& deviceId, ByteBuffer& out)
{
    std::string name;
    std::string password;
    // Both texts are scrambled before anything is framed, so a failure here leaves out untouched.
    if (!scrambleText(user.getUserName(), name) || !scrambleText(user.getPassword(), password))
        return kSdkScrambleFailed;
    User scrambled;
    scrambled.setUserName(name);
    scrambled.setPassword(password);
    EtAdapterType adapter;
    adapter.setType(0);
    EtIPProtoVer version;
    // Taken from the network itself, so this body cannot disagree with the network body added
    // below.
    version.setIPProtoVer(network.getIPProtoVer());

    CommandBodyList body;
    addBodyObject(body, scrambled);
    addBodyObject(body, deviceId);
    addBodyObject(body, adapter);
    addBodyObject(body, version);
    addBodyObject(body, network);
    // checkHostNetworkAnswer later compares this same sequence and request id, so the caller must
    // pass it the values used here.
    const SDKCommandHeadInfo head = makeHead(sdk_search::kHostNetworkConfigure, sequence, requestId);
    return frameCommand(head, body, out) ? 0 : -234;
}

int checkHostNetworkAnswer(const ByteBuffer& in, uint16_t sequence, uint32_t requestId, bool& matched)
{
    // Cleared first, so each early return below reports no match even when the caller reuses the
    // variable from an earlier datagram.
    matched = false;
    SafePointer<CommandParam> command;
    if (!parseSearchCommand(in, command))
        return kSdkPacketPayloadBad;
    const SDKCommandParam* record = asSDKCommand(command);
    if (!record)
        return kSdkPacketPayloadBad;
    const SDKCommandHeadInfo& head = record->getHead();
    // All three must agree: after sending request 7 with sequence 3, an answer to request 7 with
    // sequence 2 is not a match.
    if (head.getCommandId() != sdk_search::kHostNetworkConfigureAnswer || head.getRequestId() != requestId ||
        head.getSequence() != sequence)
        return kSdkUnexpectedAnswer;
    // Set before the body is read, because an answer without a Result is still the answer. The
    // flag also separates the -501 of a positive code from that of an unrelated datagram.
    matched = true;
    EtResult result;
    if (!getBodyObject<EtResult>(record->getBody(), result))
        return kSdkCommandPayloadBad;
    if (result.getCode() == 0)
        return 0;
    // Failures stay negative and only 0 means success: a code of -5 is returned as it is, while 5
    // becomes -501.
    return result.getCode() < 0 ? result.getCode() : -501;
}
