#pragma once

#include "protocol/ICommandBodyParser.h"

// The body parsers of the five commands whose body is binary (layouts in
// BinaryBodyCodec.h). Each writer takes its objects from the body list and
// fails when one it needs is missing; each reader appends new objects in the
// order given below, or nothing when the payload is refused.

// Command 14006: an EtPTZOperation and an EtResult (Code 0 when the list has
// none). Reads append the EtPTZOperation, then the EtResult.
class PTZOperationBodyParser : public ICommandBodyParser {
public:
    bool createCommandBody(const CommandBodyList& objects, ByteBuffer& out) override;
    bool parseCommandBody(const ByteBuffer& in, CommandBodyList& objects) override;
};

// Commands 31026 and 32743: a DataBuffer (at least one byte) and an
// EtResult, both required. Reads append the DataBuffer, then the EtResult.
class RemoteSnapshotRespBodyParser : public ICommandBodyParser {
public:
    bool createCommandBody(const CommandBodyList& objects, ByteBuffer& out) override;
    bool parseCommandBody(const ByteBuffer& in, CommandBodyList& objects) override;
};

// Command 15020: an EtFileDataPack (its Data may be empty) and an EtResult,
// both required. Reads append the EtFileDataPack, then the EtResult.
class FileReadDataCommandBodyParser : public ICommandBodyParser {
public:
    bool createCommandBody(const CommandBodyList& objects, ByteBuffer& out) override;
    bool parseCommandBody(const ByteBuffer& in, CommandBodyList& objects) override;
};

// Command 33019: an EtCOMWriteData (at least one data byte), required; the
// body carries no result code. Reads append the EtCOMWriteData only.
class COMWriteDataCommandBodyParser : public ICommandBodyParser {
public:
    bool createCommandBody(const CommandBodyList& objects, ByteBuffer& out) override;
    bool parseCommandBody(const ByteBuffer& in, CommandBodyList& objects) override;
};
