// Feeds Devlink's media channels as a device would: the first byte picks the
// owner (live preview, picture channel, record file stream, or the record
// search answers read directly), the channel first gets a successful open
// answer and then the rest of the input as the received stream, cut into
// blocks whose sizes the data gives.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "netclient/ChannelBase.h"
#include "netclient/Picture.h"
#include "netclient/Preview.h"
#include "netclient/RecordFile.h"
#include "netclient/RecordSearch.h"

namespace {

void Feed(ChannelBase& channel, const uint8_t* data, size_t size)
{
    // The open answer: command 0, result 0, no body.
    unsigned char open[kCommHeadSize] = {};
    PutWord(open, 0, kCommMagic);
    if (channel.OnReceive(open, sizeof open) != 0)
        return;
    size_t at = 0;
    while (at < size) {
        size_t block = 1 + size_t(data[at]) * 8;
        ++at;
        if (block > size - at)
            block = size - at;
        if (channel.OnReceive(data + at, uint32_t(block)) != 0)
            return;
        at += block;
    }
}

void SearchAnswers(const uint8_t* data, size_t size)
{
    size_t records = 0;
    recsearch::ForEachFileRecord(data, uint32_t(size),
                                 [&](const unsigned char* record) { records += record[0] == 0 ? 1 : 2; });
    recsearch::ForEachExRecord(data, uint32_t(size), [&](const unsigned char* record) {
        records += strnlen(reinterpret_cast<const char*>(record + 20), 30);
    });
    (void)records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t pick = data[0] % 4;
    ++data;
    --size;
    ChannelBase channel;
    switch (pick) {
    case 0: {
        CPreview preview(nullptr, nullptr);
        preview.SetReceiving(1);
        channel.SetType(ChannelBase::kLiveStream);
        channel.SetOwner(&preview);
        Feed(channel, data, size);
        break;
    }
    case 1: {
        CPicFile picture(nullptr, nullptr);
        picture.SetReceiving(1);
        channel.SetType(ChannelBase::kPicture);
        channel.SetOwner(&picture);
        Feed(channel, data, size);
        break;
    }
    case 2: {
        CRecordFile file(nullptr, nullptr);
        file.SetReceiving(1);
        channel.SetType(ChannelBase::kRecordFile);
        channel.SetOwner(&file);
        Feed(channel, data, size);
        break;
    }
    default: SearchAnswers(data, size); break;
    }
    return 0;
}
