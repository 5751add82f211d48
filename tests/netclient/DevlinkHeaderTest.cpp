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

}  // namespace
