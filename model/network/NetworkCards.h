#pragma once

// A device's network cards: the address setup of one card, what each card
// can do, the whole device's network ability, a card's live state, the packet
// size limit and the IP version flag of the device's communication.

#include "base/DomainEngine.h"

// The address setup of one network card.
#define NetworkParam_FIELDS(F)                    \
    F(Int, NetworkCardId, "NetworkCardId")        \
    F(Int, WorkingType, "WorkingType")            \
    F(Bool, AutoGetIpFlag, "AutoGetIpFlag")       \
    F(String, DhcpIp, "DhcpIp")                   \
    F(String, LocalIp, "LocalIp")                 \
    F(String, LocalSubnetMask, "LocalSubnetMask") \
    F(String, Gateway, "Gateway")                 \
    F(Bool, AutoGetDNSFlag, "AutoGetDNSFlag")     \
    F(String, PrimaryDNSIp, "PrimaryDNSIp")       \
    F(String, SpareDNSIp, "SpareDNSIp")           \
    F(Int, IPProtoVer, "IPProtoVer")

class NetworkParam : public BaseDomain {
    DOMAIN_MEMBERS(NetworkParam, BaseDomain)
};
DOMAIN_XML_CLASS(NetworkParam)

// What one network card supports. The card's attributes are spelled with a
// capital W here ("NetWorkCardId"), unlike the other card records.
#define NetworkCardAbility_FIELDS(F)                        \
    F(Int, NetWorkCardId, "NetWorkCardId")                  \
    F(Int, NetWorkCardType, "NetWorkCardType")              \
    F(String, NetWorkCardName, "NetWorkCardName")           \
    F(String, Description, "Description")                   \
    F(Bool, SupportAlarm, "SupportAlarm")                   \
    F(Bool, SupportIPConfigFlag, "SupportIPConfigFlag")     \
    F(Bool, SupportDHCPServerFlag, "SupportDHCPServerFlag") \
    F(Bool, SupportDHCPClientFlag, "SupportDHCPClientFlag") \
    F(Bool, SupportDNSConfigFlag, "SupportDNSConfigFlag")   \
    F(Bool, SupportPOEConfigFlag, "SupportPOEConfigFlag")

class NetworkCardAbility : public BaseDomain {
    DOMAIN_MEMBERS(NetworkCardAbility, BaseDomain)
};
DOMAIN_XML_CLASS(NetworkCardAbility)

// The network ability of a whole device. The card count and the number of
// entries are independent values.
#define NetworkAbility_FIELDS(F)             \
    F(Int, NetworkCardNum, "NetworkCardNum") \
    F(List<NetworkCardAbility>, NetworkCardAbilityList, "NetworkCardAbilityList")

class NetworkAbility : public BaseDomain {
    DOMAIN_MEMBERS(NetworkAbility, BaseDomain)
};
DOMAIN_XML_CLASS(NetworkAbility)

// The current state of one network card.
#define NetworkCardStatus_FIELDS(F)               \
    F(Int, NetworkCardId, "NetworkCardId")        \
    F(Int, ConnectStatus, "ConnectStatus")        \
    F(Int, Speed, "Speed")                        \
    F(Bool, IPConflictedFlag, "IPConflictedFlag") \
    F(Int, State, "State")

class NetworkCardStatus : public BaseDomain {
    DOMAIN_MEMBERS(NetworkCardStatus, BaseDomain)
};
DOMAIN_XML_CLASS(NetworkCardStatus)

#define MTUParam_FIELDS(F) F(Int, MTUValue, "MTUValue")

class MTUParam : public BaseDomain {
    DOMAIN_MEMBERS(MTUParam, BaseDomain)
};
DOMAIN_XML_CLASS(MTUParam)

#define CommunicationParam_FIELDS(F) F(Int, IPProtoFlag, "IPProtoFlag")

class CommunicationParam : public BaseDomain {
    DOMAIN_MEMBERS(CommunicationParam, BaseDomain)
};
DOMAIN_XML_CLASS(CommunicationParam)

// clang-format off
#define NETWORK_CARD_CLASSES(X)                                                           \
    X(NetworkParam) X(NetworkCardAbility) X(NetworkAbility) X(NetworkCardStatus)          \
    X(MTUParam) X(CommunicationParam)
// clang-format on
