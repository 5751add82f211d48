#include <gtest/gtest.h>

#include <cstddef>

#include "netclient/DevlinkApi.h"

// Compiled as C99 (DevlinkHeaderC.c): the C caller's view of the records.
extern "C" size_t DevlinkLayoutFromC(int index);

namespace {

TEST(DevlinkHeader, CompilesAsC99WithTheSameLayout)
{
    const size_t cxx[] = {
        sizeof(_SERVER_INFO_S),
        sizeof(_SERVER_MSG_DATA_S),
        sizeof(_UPGRADE_STATE_S),
        sizeof(_STREAM_FORMAT_S),
        sizeof(_OPEN_PREVIEW_INFO_S),
        sizeof(_PREVIEW_CHN_INFO_S),
        sizeof(_OPEN_PICTURE_INFO_S),
        sizeof(_PICTURE_INFO_S),
        sizeof(_TALK_INFO_S),
        sizeof(_BROADCAST_DEV_INFO_S),
        sizeof(_OPEN_DECODER_INFO_S),
        sizeof(_DECODER_INFO_S),
        sizeof(_REC_FIND_NVS_S),
        sizeof(_REC_FIND_FILE_S),
        sizeof(_REC_FIND_FILE_EX_S),
        sizeof(_REC_FILE_OPEN_S),
        sizeof(_REC_STREAM_OPEN_S),
        sizeof(_REC_FILE_FOUND_S),
        offsetof(_REC_FILE_FOUND_S, marked.times[1].time),
        offsetof(_REC_FILE_FOUND_S, marked.device),
        offsetof(_REC_FIND_FILE_S, sentSecond),
        offsetof(_REC_FIND_FILE_S, sentFirst),
        offsetof(_REC_FIND_NVS_S, sentFourth),
        offsetof(_REC_FILE_OPEN_S, waitMs),
        offsetof(_REC_STREAM_OPEN_S, userValue),
        offsetof(_SERVER_INFO_S, userValue),
        offsetof(_SERVER_MSG_DATA_S, data),
        sizeof(_ERR_MSG_E),
        size_t(ERR_DEVICE_NOT_CONNECTED),
        size_t(NET_FRAME_BUFFER_SIZE),
    };
    for (size_t i = 0; i < sizeof cxx / sizeof cxx[0]; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(DevlinkLayoutFromC(int(i)), cxx[i]);
    }
    EXPECT_EQ(DevlinkLayoutFromC(int(sizeof cxx / sizeof cxx[0])), 0u);  // the C table is no longer
}

// Where the device's found-file record keeps what the library reads and
// writes: the name at +0, the five times of a '#' record 20 bytes apart from
// +16, the device's bytes after them up to 432.
TEST(DevlinkHeader, TheFoundFileRecordKeepsItsFieldsWhereTheDeviceSendsThem)
{
    EXPECT_EQ(sizeof(_REC_FILE_FOUND_S), 432u);
    EXPECT_EQ(offsetof(_REC_FILE_FOUND_S, name), 0u);
    const size_t times[] = {
        offsetof(_REC_FILE_FOUND_S, marked.times[0].time), offsetof(_REC_FILE_FOUND_S, marked.times[1].time),
        offsetof(_REC_FILE_FOUND_S, marked.times[2].time), offsetof(_REC_FILE_FOUND_S, marked.times[3].time),
        offsetof(_REC_FILE_FOUND_S, marked.times[4].time)};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(times[i], 16 + 20 * i);
    EXPECT_EQ(offsetof(_REC_FILE_FOUND_S, marked.device) + sizeof(_REC_FILE_FOUND_S{}.marked.device), 432u);
}

}  // namespace
