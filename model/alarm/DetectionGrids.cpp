#include "model/alarm/DetectionGrids.h"

#include <tinyxml.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "base/Base64.h"
#include "base/DomainImpl.h"

ALARM_DETECTION_GRID_CLASSES(DOMAIN_CLASS_IMPL)

namespace {

// Room the decoder is allowed beyond the announced byte count.
const std::int64_t kDecodeSlack = 1024;

}  // namespace

int DetectionAreaV2::setData(const unsigned char* bytes, int length)
{
    if (bytes == nullptr || length < 0)
        return -4;
    if (length == m_DataLength && !m_HasData)
        return 0;  // 0 bytes on a grid without buffer
    try {
        m_Data.assign(bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        std::vector<unsigned char>().swap(m_Data);
        m_HasData = false;
        m_DataLength = 0;
        return -4;
    }
    m_HasData = true;
    m_DataLength = length;
    return 0;
}

const unsigned char* DetectionAreaV2::getData() const
{
    static const unsigned char kNoBytes = 0;
    if (!m_HasData)
        return nullptr;
    return m_Data.empty() ? &kNoBytes : m_Data.data();
}

bool detectionAreaV2WriteData(const BaseDomain& object, TiXmlElement& element)
{
    const DetectionAreaV2& grid = static_cast<const DetectionAreaV2&>(object);
    element.SetAttribute("DataLength", grid.getDataLength());
    if (!grid.hasData())
        return true;
    // Four characters per started group of three bytes and the closing zero,
    // counted in 64 bits so that no byte count can wrap the room.
    const std::int64_t room = (static_cast<std::int64_t>(grid.getDataLength()) + 2) / 3 * 4 + 1;
    if (room > INT_MAX)
        return false;
    std::string text(static_cast<std::size_t>(room), '\0');
    int capacity = static_cast<int>(room);
    if (base64Encode(grid.getData(), grid.getDataLength(), &text[0], &capacity) != 0)
        return false;
    element.SetAttribute("Data", text.c_str());
    return true;
}

bool detectionAreaV2ReadData(const TiXmlElement& element, BaseDomain& object)
{
    DetectionAreaV2& grid = static_cast<DetectionAreaV2&>(object);
    const char* lengthText = element.Attribute("DataLength");
    const std::int64_t announced = lengthText ? std::strtoll(lengthText, nullptr, 10) : 0;
    if (announced < 0)
        return false;  // no byte count is negative
    const char* dataText = element.Attribute("Data");
    const std::string text = dataText ? dataText : "";
    if (text.empty())
        return true;
    static const unsigned char kNoBytes = 0;
    if (announced == 0) {
        grid.setData(&kNoBytes, 0);
        return true;
    }
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    // The peer's count bounds the decoding but never sizes the allocation:
    // the room is no more than the text can decode to.
    const std::int64_t allowed = announced + kDecodeSlack;
    const std::int64_t decodable = (static_cast<std::int64_t>(text.size()) / 4 + 1) * 3;
    const std::int64_t room = allowed < decodable ? allowed : decodable;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(room));
    int capacity = static_cast<int>(room);
    const int answer = base64Decode(text.data(), static_cast<int>(text.size()), bytes.data(), &capacity);
    if (answer != 0)
        return false;
    // A text of line breaks alone decodes to no bytes (the decoder then
    // leaves the count as it was).
    if (text.find_first_not_of("\r\n") == std::string::npos)
        capacity = 0;
    grid.setData(capacity > 0 ? bytes.data() : &kNoBytes, capacity);
    return true;
}
