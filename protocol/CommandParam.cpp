/*
 * Manages the byte block of binary command records and searches command bodies by type id. Block,
 * capacity and length are kept in step, so the length never exceeds the capacity, even after a
 * failed allocation.
 */
#include "protocol/CommandParam.h"

#include <cstring>
#include <new>

CommandParam::~CommandParam() = default;

BinCommandParam::BinCommandParam() : CommandParam(kBinCommandKind)
{
    data_ = new (std::nothrow) char[kInitialDataSize]();
    if (data_ != nullptr)
        capacity_ = kInitialDataSize;
}

BinCommandParam::~BinCommandParam()
{
    delete[] data_;
}

void BinCommandParam::setDataLength(int32_t n)
{
    if (n < 0)
        n = 0;
    // With a capacity of 1024, a length of 2000 becomes 1024 and one of -5 becomes 0.
    dataLength_ = n < capacity_ ? n : capacity_;
}

void BinCommandParam::setData(const char* bytes, int32_t n)
{
    if (n < 0 || (bytes == nullptr && n > 0))
        return;
    if (n > capacity_) {
        delete[] data_;
        capacity_ = 0;
        dataLength_ = 0;
        // Not zero-filled: the block is exactly n bytes and all of them are
        // copied over below.
        data_ = new (std::nothrow) char[n];
        if (data_ == nullptr)
            return;
        capacity_ = n;
    }
    // With n 0 either pointer may be null, and memcpy must not be given one.
    if (n > 0)
        std::memcpy(data_, bytes, static_cast<size_t>(n));
    dataLength_ = n;
}

bool findBodyObject(int typeId, int elementTypeId, const CommandBodyList& body,
                    SafePointer<BaseDomain>& found)
{
    for (const SafePointer<BaseDomain>& object : body) {
        if (object->getTypeId() != typeId)
            continue;
        // The type id is tested first, so only list objects reach this cast.
        if (typeId == DOMAIN_LIST_TYPE_ID &&
            static_cast<const DomainContainer&>(*object).getElementTypeId() != elementTypeId)
            continue;
        found = object;
        return true;
    }
    return false;
}
