#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/BaseDomain.h"
#include "base/HoldNew.h"
#include "base/SafePointer.h"
#include "protocol/CommandHead.h"

// The body objects of one command, in wire order. Copying the list shares
// the objects; the last reference deletes them.
typedef std::vector<SafePointer<BaseDomain> > CommandBodyList;

// Record kinds of CommandParam.
constexpr int32_t kSDKCommandKind = 1;
constexpr int32_t kBinCommandKind = 3;

// Base of command records, held by SafePointer<CommandParam>. The parsers test
// kind before they treat a record as one of the two derived classes.
class CommandParam {
public:
    virtual ~CommandParam();
    int32_t getKind() const { return kind_; }

protected:
    explicit CommandParam(int32_t kind) : kind_(kind) {}

private:
    int32_t kind_;
};
SAFE_POINTER_TYPE_NAME(CommandParam);

// An ordinary command: a head and the list of body objects.
class SDKCommandParam : public CommandParam {
public:
    SDKCommandParam() : CommandParam(kSDKCommandKind) {}

    // Copies all head fields, kind included.
    void setHead(const SDKCommandHeadInfo& head) { head_ = head; }
    const SDKCommandHeadInfo& getHead() const { return head_; }
    SDKCommandHeadInfo& getHead() { return head_; }

    // Replaces the body by a copy of the list (the same objects, shared).
    void setBody(const CommandBodyList& body) { body_ = body; }
    const CommandBodyList& getBody() const { return body_; }
    CommandBodyList& getBody() { return body_; }

private:
    SDKCommandHeadInfo head_;
    CommandBodyList body_;
};

// A binary command: a head, a 32-bit id and a block of raw bytes that the
// record owns. The block holds 1024 zero bytes after construction and grows to
// exactly n bytes when setData is given more than it holds.
class BinCommandParam : public CommandParam {
public:
    static constexpr int32_t kInitialDataSize = 1024;

    BinCommandParam();
    ~BinCommandParam() override;
    BinCommandParam(const BinCommandParam&) = delete;
    BinCommandParam& operator=(const BinCommandParam&) = delete;

    void setHead(const SDKCommandHeadInfo& head) { head_ = head; }
    const SDKCommandHeadInfo& getHead() const { return head_; }
    SDKCommandHeadInfo& getHead() { return head_; }

    int32_t getId() const { return id_; }
    void setId(int32_t id) { id_ = id; }

    // Number of valid bytes in the block.
    int32_t getDataLength() const { return dataLength_; }
    // Clamped to the block's size (0 without block): the length can never
    // promise more bytes than the block holds.
    void setDataLength(int32_t n);
    // The block; null only after a failed allocation.
    const char* getData() const { return data_; }
    int32_t getDataCapacity() const { return capacity_; }

    // Copies n bytes into the block (replacing it by a block of exactly n
    // bytes when n exceeds its size) and sets the length to n; bytes of a
    // kept block past n keep what they held. When that allocation fails the
    // record has no block and length 0, until a later call's allocation
    // succeeds. A negative n, or null bytes with n above 0, change nothing.
    void setData(const char* bytes, int32_t n);

private:
    int32_t id_ = -1;
    int32_t dataLength_ = 0;
    char* data_ = nullptr;
    int32_t capacity_ = 0;
    SDKCommandHeadInfo head_;
};

// Walks body in order for the first object whose type id is typeId and, when
// typeId is the list id 99999, whose element type id is elementTypeId (ignored
// otherwise). On a match found shares the object and the answer is true; else
// found keeps what it held and the answer is false. An empty entry in the
// list is an owning-pointer misuse ("Use NULL pointer ->").
bool findBodyObject(int typeId, int elementTypeId, const CommandBodyList& body,
                    SafePointer<BaseDomain>& found);

// Appends a new copy of object (T's copy constructor) to body.
template <class T>
void addBodyObject(CommandBodyList& body, const T& object)
{
    body.push_back(holdNew<BaseDomain>(std::make_unique<T>(object)));
}

// The first object of T's type id in body, used in place, or null when there
// is none. The object stays valid while body (or another holder) shares it.
// T is a data class, not a list object.
template <class T>
const T* findBody(const CommandBodyList& body)
{
    SafePointer<BaseDomain> found;
    if (!findBodyObject(T::TYPE_ID, 0, body, found))
        return nullptr;
    return static_cast<const T*>(found.get());
}

// Assigns the first object of T's type id in body to object (T's assignment)
// and answers true; false, with object unchanged, when there is none.
template <class T>
bool getBodyObject(const CommandBodyList& body, T& object)
{
    const T* found = findBody<T>(body);
    if (found == nullptr)
        return false;
    object = *found;
    return true;
}
