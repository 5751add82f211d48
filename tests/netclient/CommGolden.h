#pragma once

// Golden bytes of the device protocol shared by the device's tests and the
// library's: a configuration read head and the packets of a 2048-byte
// firmware upgrade, as hex text ("67450000 ...").

#include <cstdint>
#include <string>
#include <vector>

namespace golden {

inline std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// A configuration read of type 7 with parameter 5 on a session whose
// version word is 3.
inline const char* const kConfigRead7 = "67450000 ef030000 00000000 03000000 05000000 00000000 00000000";
// The picture capture request.
inline const char* const kCapture = "67450000 67000000 00000000 00000000 00000000 00000000 00000000";
// The packets of a 2048-byte firmware upgrade of type 32 from "fw.bin" on a
// session whose version word is 3: start (with the path), the heads of the
// two data packets, and the end packet (with the packet count).
inline const char* const kUpgradeStart =
    "67450000 02000000 00000000 03000000 00080000 00000000 07000000 66772e62696e00";
inline const char* const kUpgradeData1 = "67450000 02000000 01000000 03000000 00000000 00000000 00040000";
inline const char* const kUpgradeData2 = "67450000 02000000 02000000 03000000 00040000 00000000 00040000";
inline const char* const kUpgradeEnd =
    "67450000 02000000 ffff0000 03000000 20000000 00000000 04000000 02000000";

}  // namespace golden
