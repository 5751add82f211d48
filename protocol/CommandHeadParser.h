#pragma once

#include "base/SafePointer.h"
#include "protocol/CommandHead.h"

class ByteBuffer;

// Knows the head of a frame: how long it is and how to write and read it.
// The TCP transfer reads headLength bytes, decodes them, and then reads the
// payload length that the decoded head states.
class ICommandHeadParser {
public:
    virtual ~ICommandHeadParser();
    // The head size in bytes.
    virtual int headLength() = 0;
    // Writes the head into out (replacing what it held). False for a record
    // that is no kind 1 SDKCommandHeadInfo, or when out cannot be filled. An
    // empty head pointer is an owning-pointer misuse.
    virtual bool encode(const SafePointer<CommandHeadInfo>& head, ByteBuffer& out) = 0;
    // Decodes a head from the first bytes; on success out shares a new
    // SDKCommandHeadInfo (kind 0), on failure out is unchanged and the answer
    // is false.
    virtual bool decode(const char* bytes, unsigned length, SafePointer<CommandHeadInfo>& out) = 0;
    // The same over the unread bytes of in.
    virtual bool decode(const ByteBuffer& in, SafePointer<CommandHeadInfo>& out) = 0;
};
SAFE_POINTER_TYPE_NAME(ICommandHeadParser);

// The head parser of the device protocol's 24-byte head. Has no state.
class SDKCommandHeadParser : public ICommandHeadParser {
public:
    int headLength() override;
    bool encode(const SafePointer<CommandHeadInfo>& head, ByteBuffer& out) override;
    bool decode(const char* bytes, unsigned length, SafePointer<CommandHeadInfo>& out) override;
    bool decode(const ByteBuffer& in, SafePointer<CommandHeadInfo>& out) override;
};

// A new SDKCommandHeadParser for kind 1, null for any other kind; the caller
// owns it (and wraps it in SafePointer<ICommandHeadParser>).
ICommandHeadParser* createCommandHeadParser(int kind);
