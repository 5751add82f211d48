#include "model/device/ExternInterfaces.h"

#include <cstring>

#include "base/DomainImpl.h"

DEVICE_EXTERN_INTERFACE_CLASSES(DOMAIN_CLASS_IMPL)
DEVICE_EXTERN_INTERFACE_UNREGISTERED_CLASSES(DOMAIN_CLASS_IMPL)

namespace {

// The setData rule shared by both block classes: a block is reused while the
// last length set is at least the new one, otherwise replaced by one of
// exactly the new length.
bool setBlock(std::unique_ptr<unsigned char[]>& block, int& length, const unsigned char* data, int newLength)
{
    if (data == nullptr || newLength < 1)
        return false;
    const std::size_t n = static_cast<std::size_t>(newLength);
    if (!block || length < newLength) {
        // Copy before the old block goes, in case data points into it.
        std::unique_ptr<unsigned char[]> fresh(new unsigned char[n]);
        std::memcpy(fresh.get(), data, n);
        block.swap(fresh);
    } else {
        std::memmove(block.get(), data, n);
    }
    length = newLength;
    return true;
}

}  // namespace

ByteBlockDomain::~ByteBlockDomain() {}

ByteBlockDomain::ByteBlockDomain(const ByteBlockDomain& other) : BaseDomain(other)
{
    setData(other.getData(), other.getDataLength());
}

void ByteBlockDomain::assignBytes(const ByteBlockDomain& other, bool emptyFirst)
{
    if (emptyFirst) {
        block_.reset();
        length_ = 0;
    }
    setData(other.getData(), other.getDataLength());
}

bool ByteBlockDomain::setData(const unsigned char* data, int length)
{
    return setBlock(block_, length_, data, length);
}

DataBuffer::~DataBuffer() {}

ComData::~ComData() {}
