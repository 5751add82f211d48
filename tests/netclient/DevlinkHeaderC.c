/* The public header as a C99 caller includes it: this file is compiled as
   C99 with pedantic errors, and hands the record sizes and a few offsets it
   sees to the C++ test, which compares them with its own. */
#include <stddef.h>

#include "netclient/DevlinkApi.h"

size_t DevlinkLayoutFromC(int index)
{
    const size_t layout[] = {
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
        (size_t)ERR_DEVICE_NOT_CONNECTED,
        (size_t)NET_FRAME_BUFFER_SIZE,
    };
    return index >= 0 && (size_t)index < sizeof layout / sizeof layout[0] ? layout[index] : 0;
}
