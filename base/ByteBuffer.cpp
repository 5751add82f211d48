/*
 * Keeps one heap block, a read position inside it and a count of the unread bytes from that
 * position on. Appending writes behind the unread bytes and consuming moves the position forward
 * without shifting data, so the room in front is not regained until the buffer is refilled from
 * its start. The methods keep read offset plus length at or below the capacity, which the unsigned
 * subtractions depend on. Storage must be reserved before bytes can be put in.
 */
#include "base/ByteBuffer.h"

#include <cstring>
#include <new>
#include <utility>

ByteBuffer::~ByteBuffer()
{
    release();
}

ByteBuffer::ByteBuffer(const ByteBuffer& other)
{
    *this = other;
}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other)
{
    if (this == &other)
        return *this;
    release();
    if (other.storage_ == nullptr)
        return *this;
    // When the allocation fails the buffer stays empty, as release left it; no error is returned,
    // so a caller has to look at the storage to tell.
    storage_ = new (std::nothrow) uint8_t[other.capacity_];
    if (storage_ == nullptr)
        return *this;
    std::memcpy(storage_, other.storage_, other.capacity_);
    capacity_ = other.capacity_;
    // The position is rebuilt from the offset because the other's pointer refers to its own block.
    readPosition_ = storage_ + other.readOffset();
    length_ = other.length_;
    return *this;
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : storage_(std::exchange(other.storage_, nullptr)),
      readPosition_(std::exchange(other.readPosition_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      length_(std::exchange(other.length_, 0))
{
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    if (this == &other)
        return *this;
    release();
    storage_ = std::exchange(other.storage_, nullptr);
    readPosition_ = std::exchange(other.readPosition_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    length_ = std::exchange(other.length_, 0);
    return *this;
}

void ByteBuffer::release()
{
    delete[] storage_;
    storage_ = nullptr;
    readPosition_ = nullptr;
    capacity_ = 0;
    length_ = 0;
}

uint32_t ByteBuffer::readOffset() const
{
    return static_cast<uint32_t>(readPosition_ - storage_);
}

uint32_t ByteBuffer::freeBehindUnread() const
{
    // Capacity 10, offset 4 and 3 unread bytes leave 10 - 4 - 3 = 3; the four consumed bytes do
    // not count as room.
    return capacity_ - readOffset() - length_;
}

bool ByteBuffer::reserve(int size)
{
    if (size <= 0)
        return false;
    uint32_t wanted = static_cast<uint32_t>(size);
    if (storage_ != nullptr && wanted == capacity_) {
        std::memset(storage_, 0, capacity_);
        readPosition_ = storage_;
        length_ = 0;
        return true;
    }
    release();
    storage_ = new (std::nothrow) uint8_t[wanted];
    if (storage_ == nullptr)
        return false;
    std::memset(storage_, 0, wanted);
    readPosition_ = storage_;
    capacity_ = wanted;
    return true;
}

void ByteBuffer::setLength(unsigned n)
{
    if (storage_ == nullptr)
        return;
    // With capacity 10 and offset 4, asking for a length of 8 gives 6, so the unread bytes cannot
    // run past the storage.
    uint32_t room = capacity_ - readOffset();
    length_ = n < room ? n : room;
}

bool ByteBuffer::assign(const void* data, unsigned n)
{
    if (data == nullptr || storage_ == nullptr || n > capacity_)
        return false;
    // memmove allows data to point into this buffer's own storage.
    std::memmove(storage_, data, n);
    readPosition_ = storage_;
    length_ = n;
    return true;
}

bool ByteBuffer::assignBuffer(const ByteBuffer& other)
{
    if (other.readPosition_ == nullptr || storage_ == nullptr || other.length_ > capacity_)
        return false;
    // memmove: the other buffer may be this one.
    std::memmove(storage_, other.readPosition_, other.length_);
    readPosition_ = storage_;
    length_ = other.length_;
    return true;
}

bool ByteBuffer::append(const void* data, unsigned n)
{
    if (data == nullptr || storage_ == nullptr || n > freeBehindUnread())
        return false;
    std::memmove(readPosition_ + length_, data, n);
    length_ += n;
    return true;
}

bool ByteBuffer::appendBuffer(const ByteBuffer& other)
{
    if (other.readPosition_ == nullptr)
        return false;
    return append(other.readPosition_, other.length_);
}

bool ByteBuffer::appendUInt32(const uint32_t* value)
{
    if (value == nullptr)
        return false;
    return append(value, sizeof(*value));
}

bool ByteBuffer::appendUInt16(const uint16_t* value)
{
    if (value == nullptr)
        return false;
    return append(value, sizeof(*value));
}

bool ByteBuffer::consume(unsigned n)
{
    if (n > length_)
        return false;
    readPosition_ += n;
    length_ -= n;
    return true;
}

uint8_t* ByteBuffer::at(unsigned i) const
{
    if (storage_ == nullptr)
        return nullptr;
    // The sum is taken in 64 bits so that a large i cannot wrap round to a small offset. The bound
    // is the capacity, not the length, so bytes behind the unread part can be reached too.
    if (static_cast<uint64_t>(readOffset()) + i >= capacity_)
        return nullptr;
    return readPosition_ + i;
}
