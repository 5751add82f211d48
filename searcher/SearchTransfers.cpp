/*
 * Gets a UDP transfer from the registered factory and hands it out once its socket exists, turning
 * each handled failure into a return code.
 */
#include "searcher/SearchTransfers.h"

#include <exception>
#include <memory>

#include "base/ErrorCodes.h"
#include "base/HoldNew.h"
#include "protocol/TransferFactoryMap.h"

int openReusableUdpTransfer(int ipVersion, SafePointer<ITransfer>& out)
{
    TransferFactory* factory = TransferFactoryMap::getInstance()->findFactory(kUdpTransferKind);
    if (factory == nullptr)
        return kSdkProtocolNotSupported;
    ITransfer* made = nullptr;
    try {
        made = factory->create(ipVersion);
    } catch (const std::exception&) {
        return kSdkSocketOpenFailed;
    }
    if (made == nullptr)
        return -2;
    // Wrapped at once, so the early return for a failed socket needs no delete of its own.
    SafePointer<ITransfer> transfer = holdNew<ITransfer>(std::unique_ptr<ITransfer>(made));
    const int created = transfer->createSocket();
    if (created != 0)
        return created;
    transfer->setReuseAddr(true);
    out = transfer;
    return 0;
}
