#pragma once

// Raw byte blocks carried inside binary command bodies: serial write data
// (ComData) and snapshot or file bytes (DataBuffer). Neither has an XML form
// or a registered name.

#include <memory>

#include "base/BaseDomain.h"

// A heap block of bytes that the object owns, with the length of the bytes
// last set. The block may be larger than that length after a shorter set
// reused it; a longer set than the last one always takes a new block.
class DataBuffer : public BaseDomain {
public:
    static constexpr int TYPE_ID = 416;

    DataBuffer();
    // A copy holding its own block with the source's bytes.
    DataBuffer(const DataBuffer& other);
    // Takes the source's bytes; an empty source leaves this object as it was.
    DataBuffer& operator=(const DataBuffer& other);
    ~DataBuffer() override;

    // Copies length bytes from data. False, nothing changed, for a null data
    // or a length below 1.
    bool setData(const unsigned char* data, int length);
    // The bytes (null while none were set); valid until the next setData,
    // assignment or destruction.
    const unsigned char* getData() const { return block_.get(); }
    int getDataLength() const { return length_; }

private:
    std::unique_ptr<unsigned char[]> block_;
    int length_;
};

// The same byte block for serial write data, with its own type id. Its
// assignment first empties the target, so an empty source gives an empty
// object.
class ComData : public BaseDomain {
public:
    static constexpr int TYPE_ID = 80;

    ComData();
    ComData(const ComData& other);
    ComData& operator=(const ComData& other);
    ~ComData() override;

    // As DataBuffer::setData.
    bool setData(const unsigned char* data, int length);
    const unsigned char* getData() const { return block_.get(); }
    int getDataLength() const { return length_; }

private:
    std::unique_ptr<unsigned char[]> block_;
    int length_;
};
