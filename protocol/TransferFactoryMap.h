#pragma once

#include <map>

#include "base/QKMutex.h"
#include "protocol/Transfer.h"

// The process-wide registry from transfer kind to the factory that makes
// transfers of that kind. The map owns the factories registered in it.
// Every operation holds the map's lock, so any thread may use it.
class TransferFactoryMap {
public:
    // The map, made on first use and destroyed at process exit.
    static TransferFactoryMap* getInstance();

    TransferFactoryMap() = default;
    ~TransferFactoryMap();
    TransferFactoryMap(const TransferFactoryMap&) = delete;
    TransferFactoryMap& operator=(const TransferFactoryMap&) = delete;

    // Stores factory under kind. A factory stored there before is replaced
    // and left to whoever registered it.
    void addFactory(int kind, TransferFactory* factory);
    // Deletes the factory of kind and forgets the kind; nothing when absent.
    void removeFactory(int kind);
    // The factory of kind (owned by the map), or null.
    TransferFactory* findFactory(int kind);

private:
    QKMutex mutex;
    std::map<int, TransferFactory*> factories;
};

// Makes UDPTransfer objects (kind 1).
class UDPTransferFactory : public TransferFactory {
public:
    ITransfer* create(int ipVersion) override;
};

// Makes TCPTransfer objects (kind 2).
class TCPTransferFactory : public TransferFactory {
public:
    ITransfer* create(int ipVersion) override;
};

// Keeps one registered factory until process exit, when it removes (and so
// deletes) it. Built as a function-local static, so the first registration
// happens once even when several threads log in at the same time.
struct TransferFactoryRegistration {
    // Adds factory under kind to the map, which then owns it.
    TransferFactoryRegistration(int kind, TransferFactory* factory);
    ~TransferFactoryRegistration();
    TransferFactoryRegistration(const TransferFactoryRegistration&) = delete;
    TransferFactoryRegistration& operator=(const TransferFactoryRegistration&) = delete;

    int kind = 0;
    TransferFactory* factory = nullptr;
};

// On the first call only, register a new TCP (kind 2) or UDP (kind 1)
// factory; every call returns the registered factory.
TransferFactory* registerTCPTransferFactory();
TransferFactory* registerUDPTransferFactory();

// A new, socketless transfer of kind for ipVersion through the registered
// factories: 0, -217 (no factory of that kind) or -2 (no transfer made).
int createTransfer(int kind, int ipVersion, SafePointer<ITransfer>& out);
