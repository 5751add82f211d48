#include <new>

#include "protocol/CommandProtocolParser.h"
#include "protocol/SDKNormalXmlBodyParser.h"

ICommandBodyParser* createBodyParser(int commandId) {
    (void)commandId;
    return new (std::nothrow) SDKNormalXmlBodyParser();
}
