#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "netclient/ChannelBase.h"
#include "netclient/base/TcpConnection.h"

class CDevice;
class CObjectBase;
struct CenterAnswer;
class ServerTCP;

// A connection a device opened to the center-mode server: its main
// connection (it registers the device) or a further one that answers a
// request (login, live stream, talk, broadcast, record search, record file). The listener
// owns the object and reuses it; the owner object is parked when the last
// reference goes.
class ChannelTCP : public CTcpConnection, public ChannelBase {
public:
    explicit ChannelTCP(ServerTCP* server);
    ~ChannelTCP() override;

    int AddRef() override;
    int Release() override;
    void OnReuse() override;
    void OnReceivePass() override;
    int OnRawData(const unsigned char* data, uint32_t length) override;

    const CTcpSocketConfig& GetOptions() override;
    int SendGather(const std::vector<Piece>& pieces) override;
    int Send(const void* data, uint32_t length) override;
    void DisconnectChannel() override;
    std::string GetPeerText() override;
    int OnCenterCommand(uint32_t command, const unsigned char* head, const unsigned char* body,
                        uint32_t length) override;

    // The server saw the connection end (reason 0: a stop or a local disconnect).
    void OnChannelDisconnected(int reason);
    // Makes object the owner of this channel (both ways).
    void Adopt(CObjectBase* object);
    CObjectBase* OwnerObject() const { return ownerObject_; }

private:
    // The registration of a device on its main connection: false refuses it.
    bool OnConnectCenter(const unsigned char* head, const unsigned char* body, uint32_t length);
    // A device's further connection: 0 drops the connection, 1 goes on.
    int OnDeviceConnection(uint32_t command, const unsigned char* head);
    int OnLogonCenter(CDevice& device, const unsigned char* head);
    int OnPreviewCenter(CDevice& device, const unsigned char* head);
    int OnTalkCenter(CDevice& device, const unsigned char* head);
    int OnBroadcastCenter(CDevice& device, const unsigned char* head);
    // A datagram stream's confirmation: the stream the request made is
    // filled and marked ready.
    void ConfirmUdpStream(CDevice& device, const CenterAnswer& answer);
    int OnRecSearchCenter(CDevice& device, const unsigned char* head);
    int OnRecFileCenter(CDevice& device, const unsigned char* head);
    void ForgetOwnerAtDevice(int type);
    // The handle object a center answer hands this connection, made with
    // args, adopted and with the connection's type set. On an allocation
    // failure: logged under handler, the waiting request woken, null (the
    // caller then answers 0 and the connection goes).
    template <typename Object, typename... Args>
    Object* AdoptNew(const char* handler, CEvent& event, int type, Args&&... args);

    ServerTCP* server_;
    std::mutex lock_;
    CObjectBase* ownerObject_ = nullptr;
};
