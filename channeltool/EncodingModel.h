#pragma once

// The rules of the channel encoding dialog without the dialog: the record's
// fields, the combo contents, the bit-rate range tables, how a stream type
// is shown from the record and stored back into it, and the texts. The
// dialog moves values between these rules and its controls.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kEncodingRecordSize = 340;
constexpr int kStreamTypeCount = 3;
constexpr int kFrameRateCount = 30;

// Channel 0's encoding settings as the device keeps them. Only four fields
// per stream type s (0 General, 1 Motion, 2 Alarm) are the tool's; every
// other byte goes back to the device as it came.
struct EncodingRecord {
    std::array<uint8_t, kEncodingRecordSize> bytes{};

    uint8_t frameRate(int s) const { return bytes[38 + 24 * s]; }
    uint8_t resolutionCode(int s) const { return bytes[40 + 24 * s]; }
    uint16_t bitRate(int s) const
    {
        return static_cast<uint16_t>(bytes[42 + 24 * s] | (bytes[43 + 24 * s] << 8));
    }
    uint8_t doubledFrameRate(int s) const { return bytes[56 + 24 * s]; }
    void setFrameRate(int s, uint8_t value) { bytes[38 + 24 * s] = value; }
    void setResolutionCode(int s, uint8_t value) { bytes[40 + 24 * s] = value; }
    void setBitRate(int s, uint16_t value)
    {
        bytes[42 + 24 * s] = static_cast<uint8_t>(value & 0xFF);
        bytes[43 + 24 * s] = static_cast<uint8_t>(value >> 8);
    }
    void setDoubledFrameRate(int s, uint8_t value) { bytes[56 + 24 * s] = value; }
};

// Lowest, highest and preselected bit rate in kbit/s.
struct BitRateRange {
    int lowest;
    int highest;
    int preselected;
};

struct BitRateItem {
    std::string text;
    int data;
};

// The bit-rate combo's contents for one resolution and frame rate.
struct BitRateFill {
    std::vector<BitRateItem> items;
    int selected = 0;
    int lowest = 0;
    int highest = 0;
    std::string rangeText;
    uint8_t frameRateValue = 0;  // twice the frame rate
};

// How a stream type of the record appears.
struct StreamShown {
    int resolutionItem = 0;
    int frameRateItem = 0;
    BitRateFill fill;
    int bitRateItem = 0;
    bool customEnabled = false;
    std::string customText;
};

// What the user chose for a stream type, with the range of the last fill.
struct StreamChoice {
    int resolutionItem = 0;
    int frameRateItem = 0;
    int bitRateData = 0;  // the selected item's data; kCustomized for the edit
    std::string customText;
    int lowest = 0;
    int highest = 0;
    uint8_t frameRateValue = 0;
};

class EncodingModel {
public:
    static constexpr int kCustomized = 9999;
    static constexpr uint8_t kCode1080P = 18;
    static constexpr uint8_t kCode13M = 19;
    static constexpr uint8_t kCode720P = 17;

    static const std::array<int, 20>& bitRates();
    static const std::array<const char*, kStreamTypeCount>& streamTypeTexts();
    static const std::array<const char*, 3>& resolutionTexts();
    // "1" to "30".
    static std::vector<std::string> frameRateTexts();

    static constexpr const char* kCustomizedText = "Customized";
    static constexpr const char* kInitialRangeText = "(2048 - 8192 Kb/s)";
    static constexpr const char* kFailLogin = "Fail to login!!";
    static constexpr const char* kFailGetConfig = "Fail to get config data!!";
    static constexpr const char* kInvalidCustom = "Custom bitrate value is invalid!!";
    static constexpr const char* kFailSaveConfig = "Fail to save config!!";

    // The range for resolution item 0..2 at frameRateItem + 1 frames per
    // second (items outside 0..29 count as the nearest end).
    static BitRateRange range(int resolutionItem, int frameRateItem);
    static uint8_t resolutionCode(int resolutionItem);
    static int resolutionItem(uint8_t code);

    static BitRateFill fillBitRates(int resolutionItem, int frameRateItem);
    static StreamShown showStream(const EncodingRecord& record, int s);
    // Writes the choice into stream type s. A custom value outside the range
    // fails, leaving only the resolution and frame rate written.
    static bool storeStream(EncodingRecord& record, int s, const StreamChoice& choice);
    // The custom edit's number: its first 9 characters as decimal.
    static int customValue(const std::string& text);
};
