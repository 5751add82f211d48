#pragma once

// The configure command of the older discovery protocol (code 401) and its
// host network form (configure type 12), with which the older network
// modifier gives a device new network settings. Results as in OldCommand.h,
// and:
//   -4 nothing to decode
//   -401 a configure type other than 12 (host network form)
//   -402 the binary configure part is too short, or the XML configure text
//        cannot be read
//   -404 a negative reserve length, a host network record that is cut off,
//        or a body length that differs from the bytes after the head

#include <cstdint>
#include <string>

#include "searcher/older/OldCommand.h"

namespace oldproto {

// The configure record; RequestDeviceId travels only in the XML form.
struct ConfigureRecord {
    char DeviceId[33] = {};
    char RequestDeviceId[33] = {};
    int DeviceType = 0;
    int CameraId = 0;
    int ComId = 0;
    int AlarmInId = 0;
    int AlarmOutId = 0;
    int IPProtoVer = 0;
    int ImageFormatId = 0;
    uint8_t ReserveBuf1[8] = {};
    int ReserveBuf1Len = 0;
    uint8_t ReserveBuf2[8] = {};
    int ReserveBuf2Len = 0;
    uint8_t ReserveBuf3[8] = {};
    int ReserveBuf3Len = 0;
    int ReserveValue1 = 0;
    int ReserveValue2 = 0;
    int ReserveValue3 = 0;
};

class ConfigureCommand : public Command {
public:
    static constexpr int kRecordLength = 108;
    static constexpr int kTrailerLength = 3;
    static constexpr int kBinaryLength = kCommandHeadLength + kRecordLength + kTrailerLength;

    ConfigureCommand() { setCode(kConfigureCode); }
    // The work is done by the three operations below.
    int encode(ByteBuffer&) override { return 0; }
    int decode(ByteBuffer&) override { return 0; }

    // Head and configure part into out, which the subclass has reserved and
    // whose body length it has set.
    int encodeConfigure(ByteBuffer& out);
    // Head and configure part from the unread bytes of in; nothing consumed.
    int decodeConfigure(ByteBuffer& in);
    // Head and configure part in bytes as encode writes them: 187 in binary
    // form; in XML form 76 + the text of the current fields + its zero byte;
    // -1 when the text cannot be written.
    int configureLength();

    // The "ConfigureCommand" element with its "DeviceParam" child.
    bool writeXmlText(std::string& text) const;
    // False on a parse error, without "ConfigureCommand" root or without
    // "DeviceParam" child; missing attributes leave their fields unchanged.
    bool readXmlText(const std::string& text);

    uint8_t operatorType = 1;
    uint16_t configType = 0;
    bool binaryForm = true;
    ConfigureRecord record;

protected:
    // Head and configure part as the last decodeConfigure found them.
    int decodedLength = kBinaryLength;

private:
    int decodeReserve(const uint8_t* at, uint8_t* buffer, int& length);
};

// The host network form: the configure part and a 292-byte record of the
// DeviceNetwork.
class ConfigureHostNetworkCommand : public ConfigureCommand {
public:
    static constexpr int kNetworkRecordLength = 292;
    static constexpr uint16_t kHostNetworkType = 12;

    ConfigureHostNetworkCommand() { configType = kHostNetworkType; }
    int encode(ByteBuffer& out) override;
    int decode(ByteBuffer& in) override;

    DeviceNetwork network;
};

}  // namespace oldproto
