/*
 * Converts between lists of body objects and the binary payloads of five commands, with a plain
 * body struct as the step between. To write, findBody picks the needed objects from the list,
 * their values go into the struct, and a codec function lays out the bytes. To read, the codec
 * function checks the payload and fills the struct, and new objects are appended only after the
 * last check that can return false, so a refused payload leaves the list as it was. The ByteViews
 * in the structs borrow memory: from the list's objects when writing, from the input buffer when
 * reading.
 */
#include "protocol/BinaryBodyParsers.h"

#include <memory>

#include "base/ByteBuffer.h"
#include "base/HoldNew.h"
#include "model/device/ExternInterfaces.h"
#include "protocol/BinaryBodyCodec.h"
#include "protocol/bodies_xml/EtPtzAlarmBodies.h"
#include "protocol/bodies_xml/EtRecordBodies.h"
#include "protocol/bodies_xml/EtSessionBodies.h"

namespace {

// The length is tested while still signed: -1 would otherwise become 4294967295 bytes in the cast.
// Null data or a length below 1 gives the empty view, which the snapshot and COM writers refuse
// and the file data writer accepts.
ByteView viewOf(const unsigned char* data, int length)
{
    if (data == nullptr || length < 1)
        return ByteView();
    return ByteView{data, static_cast<uint32_t>(length)};
}

template <class T>
void append(CommandBodyList& objects, std::unique_ptr<T> object)
{
    objects.push_back(holdNew<BaseDomain>(std::move(object)));
}

std::unique_ptr<EtResult> resultOf(int32_t code)
{
    auto result = std::make_unique<EtResult>();
    result->setCode(code);
    return result;
}

}  // namespace

bool PTZOperationBodyParser::createCommandBody(const CommandBodyList& objects, ByteBuffer& out)
{
    const EtPTZOperation* operation = findBody<EtPTZOperation>(objects);
    if (operation == nullptr)
        return false;
    const EtResult* result = findBody<EtResult>(objects);
    PtzOperationBody body;
    body.code = result == nullptr ? 0 : result->getCode();  // 0 when the list carries none
    body.cameraId = operation->getCameraId();
    body.operation = operation->getPTZOperation();
    body.name = operation->getName();
    body.ptzId = operation->getPTZId();
    return writePtzOperationBody(body, out);
}

bool PTZOperationBodyParser::parseCommandBody(const ByteBuffer& in, CommandBodyList& objects)
{
    PtzOperationBody body;
    if (!readPtzOperationBody(in.getReadPosition(), in.getLength(), body))
        return false;
    auto operation = std::make_unique<EtPTZOperation>();
    operation->setCameraId(body.cameraId);
    operation->setPTZOperation(body.operation);
    operation->setName(body.name);
    operation->setPTZId(body.ptzId);
    // Built before the first append, so an allocation that throws here leaves the list untouched.
    auto result = resultOf(body.code);
    append(objects, std::move(operation));
    append(objects, std::move(result));
    return true;
}

bool RemoteSnapshotRespBodyParser::createCommandBody(const CommandBodyList& objects, ByteBuffer& out)
{
    const DataBuffer* data = findBody<DataBuffer>(objects);
    const EtResult* result = findBody<EtResult>(objects);
    // Unlike in the PTZ writer, a missing EtResult is refused here and not replaced by code 0.
    if (data == nullptr || result == nullptr)
        return false;
    SnapshotAnswerBody body;
    body.code = result->getCode();
    body.data = viewOf(data->getData(), data->getDataLength());
    return writeSnapshotAnswerBody(body, out);
}

bool RemoteSnapshotRespBodyParser::parseCommandBody(const ByteBuffer& in, CommandBodyList& objects)
{
    SnapshotAnswerBody body;
    if (!readSnapshotAnswerBody(in.getReadPosition(), in.getLength(), body))
        return false;
    auto data = std::make_unique<DataBuffer>();
    // The reader accepted N as a signed 32-bit value of at least 1, so the cast to int keeps it.
    // For example, a 13-byte payload with N 5 passes (8 + 5) and hands 5 bytes to setData.
    if (!data->setData(body.data.data, static_cast<int>(body.data.size)))
        return false;
    auto result = resultOf(body.code);
    append(objects, std::move(data));
    append(objects, std::move(result));
    return true;
}

bool FileReadDataCommandBodyParser::createCommandBody(const CommandBodyList& objects, ByteBuffer& out)
{
    const EtFileDataPack* pack = findBody<EtFileDataPack>(objects);
    const EtResult* result = findBody<EtResult>(objects);
    if (pack == nullptr || result == nullptr)
        return false;
    FileReadDataBody body;
    body.flag = pack->getFlag();
    body.code = result->getCode();
    body.data = viewOf(pack->getData().getData(), pack->getData().getDataLength());
    return writeFileReadDataBody(body, out);
}

bool FileReadDataCommandBodyParser::parseCommandBody(const ByteBuffer& in, CommandBodyList& objects)
{
    FileReadDataBody body;
    if (!readFileReadDataBody(in.getReadPosition(), in.getLength(), body))
        return false;
    DataBuffer data;
    // N 0 is valid for this command, so setData is skipped and the pack receives the DataBuffer as
    // constructed. A 9-byte payload with N 0 therefore still yields both objects.
    if (body.data.size > 0 && !data.setData(body.data.data, static_cast<int>(body.data.size)))
        return false;
    auto pack = std::make_unique<EtFileDataPack>();
    pack->setData(data);
    pack->setFlag(body.flag);
    auto result = resultOf(body.code);
    append(objects, std::move(pack));
    append(objects, std::move(result));
    return true;
}

bool COMWriteDataCommandBodyParser::createCommandBody(const CommandBodyList& objects, ByteBuffer& out)
{
    // Only this object is looked up: the layout has no code field, so an EtResult in the list is
    // ignored.
    const EtCOMWriteData* write = findBody<EtCOMWriteData>(objects);
    if (write == nullptr)
        return false;
    ComWriteDataBody body;
    body.data = viewOf(write->getData().getData(), write->getData().getDataLength());
    body.param1 = write->getParam1();
    body.param2 = write->getParam2();
    return writeComWriteDataBody(body, out);
}

bool COMWriteDataCommandBodyParser::parseCommandBody(const ByteBuffer& in, CommandBodyList& objects)
{
    ComWriteDataBody body;
    if (!readComWriteDataBody(in.getReadPosition(), in.getLength(), body))
        return false;
    ComData data;
    // No test for empty data is needed as in the file data reader, because a successful read means
    // N is at least 1.
    if (!data.setData(body.data.data, static_cast<int>(body.data.size)))
        return false;
    auto write = std::make_unique<EtCOMWriteData>();
    write->setData(data);
    write->setParam1(body.param1);
    write->setParam2(body.param2);
    append(objects, std::move(write));
    return true;
}
