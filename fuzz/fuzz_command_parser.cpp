// Feeds arbitrary bytes as one received frame to both protocol parsers. A
// frame that parses is written again and parsed again: a binary frame must
// come back the same; an SDK frame that reads again must keep its head (its
// XML text may not read again when it came in another encoding).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/ByteBuffer.h"
#include "fuzz/FuzzDomains.h"
#include "protocol/CommandProtocolParser.h"

namespace {

bool sameHead(const SDKCommandHeadInfo& a, const SDKCommandHeadInfo& b)
{
    return a.getSequence() == b.getSequence() && a.getCommandId() == b.getCommandId() &&
           a.getRequestId() == b.getRequestId() && a.getFlag1() == b.getFlag1() &&
           a.getFlag2() == b.getFlag2();
}

void checkSdk(const ByteBuffer& in)
{
    SDKCommandParser parser;
    SafePointer<CommandParam> command;
    if (!parser.parseCommand(in, command))
        return;
    if (command->getKind() != kSDKCommandKind)
        std::abort();
    ByteBuffer frame;
    // Writing may refuse objects that have no element name of their own;
    // what is written must read back.
    if (!parser.createCommand(command, frame))
        return;
    SafePointer<CommandParam> again;
    if (!parser.parseCommand(frame, again))
        return;
    const auto& first = static_cast<const SDKCommandParam&>(*command);
    const auto& second = static_cast<const SDKCommandParam&>(*again);
    if (!sameHead(first.getHead(), second.getHead()))
        std::abort();
}

void checkBin(const ByteBuffer& in)
{
    BinCommandParser parser;
    SafePointer<CommandParam> command;
    if (!parser.parseCommand(in, command))
        return;
    ByteBuffer frame;
    SafePointer<CommandParam> again;
    if (!parser.createCommand(command, frame) || !parser.parseCommand(frame, again))
        std::abort();
    const auto& first = static_cast<const BinCommandParam&>(*command);
    const auto& second = static_cast<const BinCommandParam&>(*again);
    if (first.getId() != second.getId() || first.getDataLength() != second.getDataLength() ||
        std::memcmp(first.getData(), second.getData(), first.getDataLength()) != 0 ||
        !sameHead(first.getHead(), second.getHead()))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    registerFuzzDomains();
    // Storage of exactly the input, so that any read past it is caught.
    ByteBuffer in;
    if (size > 0 && (!in.reserve(static_cast<int>(size)) || !in.assign(data, static_cast<unsigned>(size))))
        return 0;
    checkSdk(in);
    checkBin(in);
    return 0;
}
