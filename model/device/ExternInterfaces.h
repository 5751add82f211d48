#pragma once

// How a device reaches equipment on its serial lines (external interfaces,
// COM configuration items, virtual UARTs), and the raw byte blocks carried
// inside binary command bodies: serial write data (ComData) and snapshot or
// file bytes (DataBuffer), which have no XML form and no registered name.
// Every read is lenient and silent; a missing nested port keeps the member.

#include <memory>

#include "base/BaseDomain.h"
#include "base/DomainEngine.h"
#include "model/device/SerialPorts.h"

// An external interface of a given type with the RS-485 port it uses.
#define ExternInterface_FIELDS(F)          \
    F(Int, InterfaceType, "InterfaceType") \
    F(Obj<RS485Device>, RS485Device, "RS485Device")
class ExternInterface : public BaseDomain {
    DOMAIN_MEMBERS(ExternInterface, BaseDomain)
};
DOMAIN_XML_CLASS(ExternInterface)

// One serial port of a device's hardware description. Not registered: only
// the hardware description's form makes it.
#define COMConfigItem_FIELDS(F)               \
    F(Int, Id, "Id")                          \
    F(String, Path, "Path")                   \
    F(Bool, InternalFlag, "InternalFlag")     \
    F(Bool, VirtualFlag, "VirtualFlag")       \
    F(Bool, HalfDuplexFlag, "HalfDuplexFlag") \
    F(Int, Group, "Group")                    \
    F(Int, BitPosition, "BitPosition")        \
    F(Int, SendLevel, "SendLevel")
class COMConfigItem : public BaseDomain {
    DOMAIN_MEMBERS(COMConfigItem, BaseDomain)
};
DOMAIN_XML_CLASS(COMConfigItem)

// One virtual UART on an RS-485 port; its id is spelled "ID". Not
// registered.
#define VirtualUARTItem_FIELDS(F) \
    F(Int, ID, "ID")              \
    F(Int, RS485Id, "RS485Id")    \
    F(Int, BaudRate, "BaudRate")  \
    F(Int, DataBits, "DataBits")  \
    F(Int, StopBits, "StopBits")  \
    F(Int, Parity, "Parity")      \
    F(Int, TimeOut, "TimeOut")
class VirtualUARTItem : public BaseDomain {
    DOMAIN_MEMBERS(VirtualUARTItem, BaseDomain)
};
DOMAIN_XML_CLASS(VirtualUARTItem)

// clang-format off
#define DEVICE_EXTERN_INTERFACE_CLASSES(X) X(ExternInterface)
// clang-format on
// clang-format off
#define DEVICE_EXTERN_INTERFACE_UNREGISTERED_CLASSES(X) X(COMConfigItem) X(VirtualUARTItem)
// clang-format on

// A heap block of bytes that the object owns, with the length of the bytes
// last set: the one implementation behind DataBuffer and ComData. The block
// may be larger than that length after a shorter set reused it; a longer set
// than the last one always takes a new block.
class ByteBlockDomain : public BaseDomain {
public:
    ~ByteBlockDomain() override;

    // Copies length bytes from data. False, nothing changed, for a null data
    // or a length below 1.
    bool setData(const unsigned char* data, int length);
    // The bytes (null while none were set); valid until the next setData,
    // assignment or destruction.
    const unsigned char* getData() const { return block_.get(); }
    int getDataLength() const { return length_; }

protected:
    ByteBlockDomain() = default;
    // A copy holding its own block with the source's bytes.
    ByteBlockDomain(const ByteBlockDomain& other);
    // Takes the source's bytes; emptyFirst empties this object before, so
    // that an empty source gives an empty object (else it is left as it was).
    void assignBytes(const ByteBlockDomain& other, bool emptyFirst);

private:
    std::unique_ptr<unsigned char[]> block_;
    int length_ = 0;
};

// Snapshot or file bytes. Assignment of an empty source leaves this object as
// it was.
class DataBuffer : public ByteBlockDomain {
public:
    static constexpr int TYPE_ID = dom::type_id::DataBuffer;

    DataBuffer() { typeId = TYPE_ID; }
    DataBuffer(const DataBuffer& other) : ByteBlockDomain(other) { typeId = TYPE_ID; }
    DataBuffer& operator=(const DataBuffer& other)
    {
        if (this != &other)
            assignBytes(other, false);
        return *this;
    }
    ~DataBuffer() override;
};

// Serial write data, with its own type id. Its assignment first empties the
// target, so an empty source gives an empty object.
class ComData : public ByteBlockDomain {
public:
    static constexpr int TYPE_ID = dom::type_id::ComData;

    ComData() { typeId = TYPE_ID; }
    ComData(const ComData& other) : ByteBlockDomain(other) { typeId = TYPE_ID; }
    ComData& operator=(const ComData& other)
    {
        if (this != &other)
            assignBytes(other, true);
        return *this;
    }
    ~ComData() override;
};
