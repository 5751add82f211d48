#include "protocol/TransferFactoryMap.h"

#include <exception>
#include <memory>

#include "protocol/HoldNew.h"
#include "protocol/TransferTcp.h"
#include "protocol/TransferUdp.h"

TransferFactoryMap* TransferFactoryMap::getInstance()
{
    static TransferFactoryMap map;
    return &map;
}

TransferFactoryMap::~TransferFactoryMap()
{
    for (auto& entry : factories) delete entry.second;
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
    if (found == factories.end()) return;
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

TransferFactoryRegistration::~TransferFactoryRegistration()
{
    try {
        if (factory != nullptr) TransferFactoryMap::getInstance()->removeFactory(kind);
    } catch (const std::exception&) {
    }
    if (owned) factory = nullptr;
}

namespace {

TransferFactory* registerOnce(TransferFactoryRegistration& registration, int kind, TransferFactory* (*make)())
{
    if (registration.factory != nullptr) return registration.factory;
    // The map is made before the registration's first use ends, so it is
    // destroyed after the registration removes its factory.
    TransferFactoryMap* map = TransferFactoryMap::getInstance();
    TransferFactory* factory = make();
    map->addFactory(kind, factory);
    registration.kind = kind;
    registration.factory = factory;
    registration.owned = true;
    return factory;
}

TransferFactory* makeTcp()
{
    return new TCPTransferFactory;
}

TransferFactory* makeUdp()
{
    return new UDPTransferFactory;
}

}  // namespace

TransferFactory* registerTCPTransferFactory()
{
    TransferFactoryMap::getInstance();
    static TransferFactoryRegistration registration;
    return registerOnce(registration, kTcpTransferKind, makeTcp);
}

TransferFactory* registerUDPTransferFactory()
{
    TransferFactoryMap::getInstance();
    static TransferFactoryRegistration registration;
    return registerOnce(registration, kUdpTransferKind, makeUdp);
}

int createTransfer(int kind, int ipVersion, SafePointer<ITransfer>& out)
{
    TransferFactory* factory = TransferFactoryMap::getInstance()->findFactory(kind);
    if (factory == nullptr) return -217;
    ITransfer* transfer = factory->create(ipVersion);
    if (transfer == nullptr) return -2;
    out = holdNew<ITransfer>(std::unique_ptr<ITransfer>(transfer));
    return 0;
}
