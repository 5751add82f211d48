#pragma once

#include <cstdint>

// Owned byte storage with a read position: frames are built by appending and
// read by consuming from the front. The unread bytes are the `length` bytes
// from the read position. 16- and 32-bit values are appended in memory order;
// callers convert to network order first.
//
// An operation that answers false changes nothing, except reserve after a
// failed allocation, which leaves the buffer without storage. No lock: a
// buffer belongs to one thread at a time. Copying copies the storage.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer& other);
    ByteBuffer& operator=(const ByteBuffer& other);
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;

    // Fresh zero-filled storage of size bytes, read position at its start,
    // length 0. The same size as before reuses the storage. False for a size
    // of 0 or less, or when memory runs out (the buffer then has no storage).
    bool reserve(int size);
    // Sets the length after bytes were received into the storage at the read
    // position; clamped to the room behind the read position.
    void setLength(unsigned n);
    // Copies n bytes to the start of the storage, read position to the start,
    // length n. False for null data, no storage or n above the capacity.
    bool assign(const void* data, unsigned n);
    // Copies the other's unread bytes to the start of the storage, read
    // position to the start, length their count. False when the other has no
    // read position, this buffer has no storage, or they do not fit.
    bool assignBuffer(const ByteBuffer& other);
    // Copies n bytes behind the unread bytes and adds n to the length. False
    // for null data, no storage, or fewer than n free bytes behind them.
    bool append(const void* data, unsigned n);
    // Appends the other's unread bytes the same way.
    bool appendBuffer(const ByteBuffer& other);
    // Appends the 4 (or 2) bytes of *value in memory order. False for a null
    // pointer, no storage or too little room.
    bool appendUInt32(const uint32_t* value);
    bool appendUInt16(const uint16_t* value);
    // Moves the read position n bytes on; false when n exceeds the length.
    bool consume(unsigned n);
    // Address of the byte i places after the read position when it lies in
    // the storage, else null. Valid until the next reserve or destruction.
    uint8_t* at(unsigned i) const;

    uint8_t* getStorage() const { return storage_; }
    uint8_t* getReadPosition() const { return readPosition_; }
    uint32_t getCapacity() const { return capacity_; }
    uint32_t getLength() const { return length_; }

private:
    uint32_t readOffset() const;
    uint32_t freeBehindUnread() const;
    void release();

    uint8_t* storage_ = nullptr;
    uint8_t* readPosition_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t length_ = 0;
};
