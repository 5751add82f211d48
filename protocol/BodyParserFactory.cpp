#include <new>

#include "protocol/BinaryBodyParsers.h"
#include "protocol/CommandProtocolParser.h"
#include "protocol/SDKNormalXmlBodyParser.h"

namespace {

// The commands whose body is binary.
enum BinaryBodyCommand {
    kPtzOperation = 14006,
    kFileReadData = 15020,
    kRemoteSnapshotAnswer = 31026,
    kRemoteSnapshotAnswerV2 = 32743,
    kComWriteData = 33019,
};

}  // namespace

ICommandBodyParser* createBodyParser(int commandId) {
    switch (commandId) {
    case kPtzOperation:
        return new (std::nothrow) PTZOperationBodyParser();
    case kFileReadData:
        return new (std::nothrow) FileReadDataCommandBodyParser();
    case kRemoteSnapshotAnswer:
    case kRemoteSnapshotAnswerV2:
        return new (std::nothrow) RemoteSnapshotRespBodyParser();
    case kComWriteData:
        return new (std::nothrow) COMWriteDataCommandBodyParser();
    default:
        return new (std::nothrow) SDKNormalXmlBodyParser();
    }
}
