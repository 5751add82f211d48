#pragma once

// Where a camera looks for motion: a rectangle in picture units, and a grid
// of cells whose states travel as an opaque block of bytes in Base64.

#include <vector>

#include "base/DomainEngine.h"

// One rectangle; the height is spelled "High".
#define DetectionArea_FIELDS(F) \
    F(Int, TopX, "TopX")        \
    F(Int, TopY, "TopY")        \
    F(Int, Width, "Width")      \
    F(Int, High, "High")
class DetectionArea : public BaseDomain {
    DOMAIN_MEMBERS(DetectionArea, BaseDomain)
};
DOMAIN_XML_CLASS(DetectionArea)

bool detectionAreaV2WriteData(const BaseDomain& object, TiXmlElement& element);
bool detectionAreaV2ReadData(const TiXmlElement& element, BaseDomain& object);

// A grid of WidthCellNumber by HighCellNumber cells and their bytes. The
// cell counts are kept when their attributes are missing. "DataLength" and
// "Data" are handled by the class's hooks: "Data" is written only while the
// grid holds a buffer (an empty one gives an empty text), and a read stores
// what the text decodes to, whatever "DataLength" said; "DataLength" only
// bounds the decoding (at most DataLength + 1024 bytes). A negative
// "DataLength" or a text that is not Base64 fails the read with the cells as
// they were.
#define DetectionAreaV2_FIELDS(F)                       \
    F(Int, WidthCellNumber, "WidthCellNumber", .keep()) \
    F(Int, HighCellNumber, "HighCellNumber", .keep())
class DetectionAreaV2 : public BaseDomain {
    DOMAIN_MEMBERS(DetectionAreaV2, BaseDomain,
                   .writeHook(&detectionAreaV2WriteData).readHook(&detectionAreaV2ReadData))

public:
    // Replaces the cells by length bytes of bytes; 0, or -4 for a null
    // pointer or a negative length (grid unchanged) and when no room can be
    // had (grid left without a buffer). A length equal to the present one
    // reuses the buffer; a length of 0 on a grid without a buffer leaves it
    // without one.
    int setData(const unsigned char* bytes, int length);
    // The cells, null when the grid holds no buffer.
    const unsigned char* getData() const;
    int getDataLength() const { return m_DataLength; }
    bool hasData() const { return m_HasData; }

private:
    std::vector<unsigned char> m_Data;
    bool m_HasData = false;
    int m_DataLength = 0;
};
DOMAIN_XML_CLASS(DetectionAreaV2)

// clang-format off
#define ALARM_DETECTION_GRID_CLASSES(X) X(DetectionArea) X(DetectionAreaV2)
// clang-format on
