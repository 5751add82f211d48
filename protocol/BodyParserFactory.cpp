/*
 * Maps a command id to a newly allocated body parser: four classes serve the five binary ids and
 * any other id gets the XML parser, so null means a failed allocation, not an unknown id.
 */
#include <new>

#include "protocol/BinaryBodyParsers.h"
#include "protocol/CommandIds.h"
#include "protocol/CommandProtocolParser.h"
#include "protocol/SDKNormalXmlBodyParser.h"

ICommandBodyParser* createBodyParser(int commandId)
{
    switch (commandId) {
    case kPtzOperationCommand: return new (std::nothrow) PTZOperationBodyParser();
    case kFileReadDataCommand: return new (std::nothrow) FileReadDataCommandBodyParser();
    case kRemoteSnapshotAnswerCommand:
    case kRemoteSnapshotAnswerV2Command: return new (std::nothrow) RemoteSnapshotRespBodyParser();
    case kComWriteDataCommand: return new (std::nothrow) COMWriteDataCommandBodyParser();
    default: return new (std::nothrow) SDKNormalXmlBodyParser();
    }
}
