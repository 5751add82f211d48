#pragma once

#include "base/SafePointer.h"
#include "protocol/CommandParam.h"

class ByteBuffer;

// Writes a command's body list as payload bytes and reads payload bytes back
// into body objects. One parser serves one call on one thread.
class ICommandBodyParser {
public:
    virtual ~ICommandBodyParser();
    // Replaces what out held by the payload for objects. False when the body
    // cannot be written; out may have been reset then.
    virtual bool createCommandBody(const CommandBodyList& objects, ByteBuffer& out) = 0;
    // The same payload behind headRoom zero bytes, where the frame's head will
    // be written: out is replaced by the head room and the payload, so that a
    // frame needs no copy of its payload. This default copies what
    // createCommandBody writes.
    virtual bool createCommandPayload(const CommandBodyList& objects, ByteBuffer& out, unsigned headRoom);
    // Reads the unread bytes of in and appends new objects to objects. False
    // when the payload cannot be read; objects may then hold part of the body,
    // which the caller discards.
    virtual bool parseCommandBody(const ByteBuffer& in, CommandBodyList& objects) = 0;
    // The same for the length payload bytes that start offset bytes after
    // frame's read position (a frame's head before them), which the caller
    // has checked lie in frame. A parser may read them where they lie; this
    // default copies them out for parseCommandBody.
    virtual bool parseCommandPayload(const ByteBuffer& frame, unsigned offset, unsigned length,
                                     CommandBodyList& objects);
};
SAFE_POINTER_TYPE_NAME(ICommandBodyParser);
