#pragma once

#include <cstdint>

// The command ids the libraries send or treat specially, by name. Every
// request id here has its row in the command answer table (CommandTable.h);
// a test walks this list against the table.
#define SDK_REQUEST_COMMANDS(X)       \
    X(kLoginCommand, 11001)           \
    X(kLogoutCommand, 11003)          \
    X(kKeepAliveCommand, 11007)       \
    X(kReadHostNetworkCommand, 32504) \
    X(kWriteHostNetworkCommand, 32506)

// Commands whose body is binary, not XML.
#define SDK_BINARY_BODY_COMMANDS(X)          \
    X(kPtzOperationCommand, 14006)           \
    X(kFileReadDataCommand, 15020)           \
    X(kRemoteSnapshotAnswerCommand, 31026)   \
    X(kRemoteSnapshotAnswerV2Command, 32743) \
    X(kComWriteDataCommand, 33019)

enum SdkCommandId : int32_t {
#define SDK_COMMAND_ENUM_ROW(name, id) name = id,
    SDK_REQUEST_COMMANDS(SDK_COMMAND_ENUM_ROW) SDK_BINARY_BODY_COMMANDS(SDK_COMMAND_ENUM_ROW)
#undef SDK_COMMAND_ENUM_ROW
    // The generic answer, shared by every request that only reports a result.
    kGenericAnswerCommand = 10000,
};
