/*
 * Puts the plain head functions behind the ICommandHeadParser interface, with heads passed as
 * shared CommandHeadInfo records.
 */
#include "protocol/CommandHeadParser.h"

#include <memory>

#include "base/ByteBuffer.h"
#include "base/HoldNew.h"

namespace {

constexpr int kSDKHeadKind = 1;

}  // namespace

ICommandHeadParser::~ICommandHeadParser() = default;

int SDKCommandHeadParser::headLength()
{
    return static_cast<int>(kCommandHeadLength);
}

bool SDKCommandHeadParser::encode(const SafePointer<CommandHeadInfo>& head, ByteBuffer& out)
{
    if (head->getKind() != kSDKHeadKind)
        return false;
    // Only SDKCommandHeadInfo records are made with kind 1 in this system.
    const auto* sdkHead = dynamic_cast<const SDKCommandHeadInfo*>(head.get());
    // The kind is a tag that can be set on any head record, so the cast checks the real type
    // before the SDK fields are read.
    if (sdkHead == nullptr)
        return false;
    return encodeCommandHead(*sdkHead, out);
}

bool SDKCommandHeadParser::decode(const char* bytes, unsigned length, SafePointer<CommandHeadInfo>& out)
{
    // Decoding into a local means out is replaced only on success. The local's kind stays 0, so
    // encode refuses the decoded record until its kind is set to 1.
    SDKCommandHeadInfo head;
    if (!decodeCommandHead(bytes, length, head))
        return false;
    out = holdNew<CommandHeadInfo>(std::make_unique<SDKCommandHeadInfo>(head));
    return true;
}

bool SDKCommandHeadParser::decode(const ByteBuffer& in, SafePointer<CommandHeadInfo>& out)
{
    return decode(reinterpret_cast<const char*>(in.getReadPosition()), in.getLength(), out);
}

ICommandHeadParser* createCommandHeadParser(int kind)
{
    if (kind != kSDKHeadKind)
        return nullptr;
    return new SDKCommandHeadParser();
}
