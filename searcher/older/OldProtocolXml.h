#pragma once

// The XML texts of the older discovery protocol: a document holding one root
// element and nothing else (no declaration), printed with a tab per level of
// indentation and a line feed after each line. The command bodies carry the
// text followed by one zero byte.
//
// Writers answer false only when printing fails. Readers answer false when
// the text does not parse or holds no root element of the expected name;
// missing attributes never fail a read.

#include <string>

#include "model/device/DeviceBaseInfo.h"
#include "searcher/older/OldCommand.h"

namespace oldproto {

// "DeviceBaseInfo" with its 22 attributes, a "Version" child and an empty
// "CameraDevcieList" child, through the data model's DeviceBaseInfo mapping.
bool writeDeviceBaseInfoText(const DeviceBaseInfo& info, std::string& text);
// Reads the first "DeviceBaseInfo" element of the document. A missing
// attribute gives the empty text or 0, except "IPProtoVer" and "State",
// which give 1; a missing "Version" child leaves the version as it was.
bool readDeviceBaseInfoText(const std::string& text, DeviceBaseInfo& info);

// "DeviceInfo" with the thirteen attributes of a command 23.
bool writeDeviceInfoText(const MulticastCommand& command, std::string& text);
// Reads the first "DeviceInfo" element of the document into the command's
// fixed-size members: a missing attribute leaves its member as it was, a
// longer text is cut to the member's size minus one, the control port keeps
// the low 16 bits of the number.
bool readDeviceInfoText(const std::string& text, MulticastCommand& command);

}  // namespace oldproto
