/*
 * Keeps the process-wide table from transfer kind to factory and makes transfers through it. A
 * register function must have run for a kind before createTransfer can find it; its static
 * registration adds the factory and removes it at exit.
 */
#include "protocol/TransferFactoryMap.h"

#include <exception>
#include <memory>

#include "base/ErrorCodes.h"
#include "base/HoldNew.h"
#include "protocol/TransferTcp.h"
#include "protocol/TransferUdp.h"

TransferFactoryMap* TransferFactoryMap::getInstance()
{
    static TransferFactoryMap map;
    return &map;
}

TransferFactoryMap::~TransferFactoryMap()
{
    // Deletes the factories still registered; those removed earlier have left the map, so none is
    // deleted twice.
    for (auto& entry : factories)
        delete entry.second;
}

void TransferFactoryMap::addFactory(int kind, TransferFactory* factory)
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    factories[kind] = factory;
}

void TransferFactoryMap::removeFactory(int kind)
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    auto found = factories.find(kind);
    if (found == factories.end())
        return;
    delete found->second;
    factories.erase(found);
}

TransferFactory* TransferFactoryMap::findFactory(int kind)
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    auto found = factories.find(kind);
    return found == factories.end() ? nullptr : found->second;
}

ITransfer* UDPTransferFactory::create(int ipVersion)
{
    return new UDPTransfer(ipVersion);
}

ITransfer* TCPTransferFactory::create(int ipVersion)
{
    return new TCPTransfer(ipVersion);
}

TransferFactoryRegistration::TransferFactoryRegistration(int kind, TransferFactory* factory)
    : kind(kind), factory(factory)
{
    TransferFactoryMap::getInstance()->addFactory(kind, factory);
}

TransferFactoryRegistration::~TransferFactoryRegistration()
{
    // An exception that left this destructor would end the process during exit, so it stops here.
    try {
        TransferFactoryMap::getInstance()->removeFactory(kind);
    } catch (const std::exception&) {
    }
}

// Each registration is a function-local static: its initialiser runs once,
// and a thread calling while another initialises waits for it. The map is
// made inside that initialiser, before the registration is complete, so it is
// destroyed after the registration removes its factory.
TransferFactory* registerTCPTransferFactory()
{
    // The new expression belongs to the static's initialiser, so later calls make no second
    // factory.
    static TransferFactoryRegistration registration(kTcpTransferKind, new TCPTransferFactory);
    return registration.factory;
}

TransferFactory* registerUDPTransferFactory()
{
    static TransferFactoryRegistration registration(kUdpTransferKind, new UDPTransferFactory);
    return registration.factory;
}

int createTransfer(int kind, int ipVersion, SafePointer<ITransfer>& out)
{
    // On either failure out keeps its previous value.
    TransferFactory* factory = TransferFactoryMap::getInstance()->findFactory(kind);
    if (factory == nullptr)
        return kSdkProtocolNotSupported;
    ITransfer* transfer = factory->create(ipVersion);
    if (transfer == nullptr)
        return -2;
    // The unique_ptr owns the new transfer until holdNew takes it over.
    out = holdNew<ITransfer>(std::unique_ptr<ITransfer>(transfer));
    return 0;
}
