#pragma once

// The SDK's own error codes, by name. Every code of SDK_ERROR_CODES has its
// text in the error text table (ErrorInfo); the few of
// SDK_ERROR_CODES_WITHOUT_TEXT have none there (their callers say in words
// what failed). A test walks both lists against the table.
// They are plain ints, the type every SDK call returns; results of the socket
// layer are SocketResult, which does not convert to them by itself.
#define SDK_ERROR_CODES(X)             \
    X(kSdkNoMemory, -2)                \
    X(kSdkInvalidHandle, -3)           \
    X(kSdkNullPointer, -4)             \
    X(kSdkBadEnvironment, -6)          \
    X(kSdkInvalidParameter, -8)        \
    X(kSdkThreadRunning, -11)          \
    X(kSdkThreadStartFailed, -12)      \
    X(kSdkTimedOut, -15)               \
    X(kSdkNotFound, -16)               \
    X(kSdkSocketNotCreated, -201)      \
    X(kSdkSocketOpenFailed, -202)      \
    X(kSdkBindFailed, -203)            \
    X(kSdkConnectFailed, -204)         \
    X(kSdkConnectTimedOut, -205)       \
    X(kSdkListenFailed, -206)          \
    X(kSdkAcceptFailed, -207)          \
    X(kSdkAcceptTimedOut, -208)        \
    X(kSdkDisconnected, -209)          \
    X(kSdkSendFailed, -210)            \
    X(kSdkSendTimedOut, -211)          \
    X(kSdkReceiveFailed, -212)         \
    X(kSdkReceiveTimedOut, -213)       \
    X(kSdkSocketAddressFailed, -214)   \
    X(kSdkSocketOptionGetFailed, -215) \
    X(kSdkSocketOptionSetFailed, -216) \
    X(kSdkProtocolNotSupported, -217)  \
    X(kSdkPacketHeadBad, -231)         \
    X(kSdkPacketHeadNotMade, -232)     \
    X(kSdkPacketPayloadBad, -233)      \
    X(kSdkPacketNotMade, -234)         \
    X(kSdkWouldBlock, -238)            \
    X(kSdkUnknownCommand, -401)        \
    X(kSdkCommandHeadBad, -402)        \
    X(kSdkCommandHeadNotMade, -403)    \
    X(kSdkCommandPayloadBad, -404)     \
    X(kSdkCommandPayloadNotMade, -405) \
    X(kSdkUnexpectedAnswer, -501)      \
    X(kSdkDeviceNotSupported, -506)

#define SDK_ERROR_CODES_WITHOUT_TEXT(X) \
    X(kSdkNothingToWorkOn, -661)        \
    X(kSdkScrambleFailed, -663)

enum SdkError : int {
#define SDK_ERROR_ENUM_ROW(name, code) name = code,
    SDK_ERROR_CODES(SDK_ERROR_ENUM_ROW) SDK_ERROR_CODES_WITHOUT_TEXT(SDK_ERROR_ENUM_ROW)
#undef SDK_ERROR_ENUM_ROW
};
