#pragma once

#include "base/SafePointer.h"
#include "protocol/CommandParam.h"
#include "protocol/ICommandBodyParser.h"

class ByteBuffer;

// Turns a command record into the bytes of one frame and one received frame
// back into a command record. Parsers hold no state: one object may serve any
// number of calls, on any number of threads at once.
class ICommandProtocolParser {
public:
    virtual ~ICommandProtocolParser();
    // Replaces what out held by one frame (head, then payload). The record
    // must be of the parser's own kind; it is not changed (the head's version
    // and payload length are set on a copy). False when the record is missing
    // or of the other kind, or the body cannot be written.
    virtual bool createCommand(const SafePointer<CommandParam>& command, ByteBuffer& out) = 0;
    // Reads one frame from the unread bytes of in (in is not consumed). On
    // success out shares a new record; on failure out is unchanged. False
    // when the head does not decode, in holds fewer bytes than the head
    // announces, or the body cannot be read. Bytes after the frame are
    // ignored.
    virtual bool parseCommand(const ByteBuffer& in, SafePointer<CommandParam>& out) = 0;
};
SAFE_POINTER_TYPE_NAME(ICommandProtocolParser);

// Ordinary commands (SDKCommandParam, kind 1): head version 1, the body as
// XML or, for the binary command ids, in its binary layout.
class SDKCommandParser : public ICommandProtocolParser {
public:
    bool createCommand(const SafePointer<CommandParam>& command, ByteBuffer& out) override;
    bool parseCommand(const ByteBuffer& in, SafePointer<CommandParam>& out) override;
};

// Binary commands (BinCommandParam, kind 3): head version 3; the payload is
// the id (signed 32-bit big-endian) and the data bytes.
class BinCommandParser : public ICommandProtocolParser {
public:
    bool createCommand(const SafePointer<CommandParam>& command, ByteBuffer& out) override;
    // Also false for a payload shorter than the 4 bytes of the id.
    bool parseCommand(const ByteBuffer& in, SafePointer<CommandParam>& out) override;
};

// A new parser for a record kind: SDKCommandParser for 1, BinCommandParser
// for 3, null otherwise. The caller owns it.
ICommandProtocolParser* createCommandProtocolParser(int kind);

// A new body parser for a command id: the binary body parser of 14006,
// 15020, 31026, 32743 and 33019, SDKNormalXmlBodyParser for every other id.
// Null only when memory runs out. The caller owns it.
ICommandBodyParser* createBodyParser(int commandId);
