#pragma once

#include <cstdint>
#include <string>

class ByteBuffer;

// Byte layouts of the five commands whose body is binary rather than XML.
// All integers are 32-bit big-endian except the one flag byte of the file
// read data body; texts and data travel without terminator. The writers
// reserve out for exactly the body's size (dropping what it held) and fail
// for a body larger than kMaxCommandPayloadLength. The readers check every
// fixed field and every announced length against the n payload bytes before
// using it, and fail (false) rather than read past them; bytes after the
// body are ignored.

// Bytes inside a received payload: valid as long as that payload.
struct ByteView {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

// Command 14006: Code, CameraId, L1, operation text, L2, name text, PTZId.
struct PtzOperationBody {
    int32_t code = 0;
    int32_t cameraId = 1;
    std::string operation;
    std::string name;
    int32_t ptzId = 1;
};

// Commands 31026 and 32743: N, Code, N data bytes.
struct SnapshotAnswerBody {
    int32_t code = 0;
    ByteView data;
};

// Command 15020: N, Flag byte, Code (unaligned, at offset 5), N data bytes.
struct FileReadDataBody {
    uint8_t flag = 0;
    int32_t code = 0;
    ByteView data;
};

// Command 33019: N, N data bytes, Param1, Param2 (no result code).
struct ComWriteDataBody {
    ByteView data;
    int32_t param1 = 0;
    int32_t param2 = 0;
};

// Each text is written only when it is not empty (its length is, as 0).
bool writePtzOperationBody(const PtzOperationBody& body, ByteBuffer& out);
// A text ends at its first zero byte, if any. When fewer than four bytes
// follow the name, ptzId is 1. False for a negative length or a payload
// shorter than the fixed fields and the announced texts.
bool readPtzOperationBody(const uint8_t* bytes, uint32_t n, PtzOperationBody& body);

// False when data is empty: a snapshot answer always carries data.
bool writeSnapshotAnswerBody(const SnapshotAnswerBody& body, ByteBuffer& out);
// False when N is below 1 or the payload holds fewer than 8 + N bytes.
bool readSnapshotAnswerBody(const uint8_t* bytes, uint32_t n, SnapshotAnswerBody& body);

// Empty data is allowed (N 0).
bool writeFileReadDataBody(const FileReadDataBody& body, ByteBuffer& out);
// False when N is negative or the payload holds fewer than 9 + N bytes.
bool readFileReadDataBody(const uint8_t* bytes, uint32_t n, FileReadDataBody& body);

// False when data is empty: a write always carries data.
bool writeComWriteDataBody(const ComWriteDataBody& body, ByteBuffer& out);
// False when N is below 1 or the payload holds fewer than 12 + N bytes.
bool readComWriteDataBody(const uint8_t* bytes, uint32_t n, ComWriteDataBody& body);
