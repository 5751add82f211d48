// Opens the input as a plain stream file (in memory, split into a list of
// up to three files at offsets its last bytes choose) and reads it forward
// and backward: the header, the probe, the key frame search, the hold rule,
// the list walk and backward block scans of the stream file reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "player/record/StreamFileReader.h"

using namespace vidplay::record;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    uint8_t mode = data[size - 1];
    size_t body = size - 2;
    size_t cut1 = body * (data[size - 2] & 0x07) / 16;
    size_t cut2 = body * (8 + (data[size - 2] >> 5)) / 16;
    MemoryFileSystem files;
    files.put("/1", std::vector<uint8_t>(data, data + cut1));
    files.put("/2", std::vector<uint8_t>(data + cut1, data + cut2));
    files.put("/3", std::vector<uint8_t>(data + cut2, data + body));
    const std::string paths[] = {"/1", "/2", "/3"};
    FakeClock clock(0);
    StreamFileReader reader(files, &clock, 64 + (mode & 0x30) * 8);
    if (reader.OpenList(paths, 1 + (mode & 0xC0) / 0x60, nullptr) != kRecordOk &&
        reader.OpenList(paths + 2, 1, nullptr) != kRecordOk)
        return 0;
    reader.SetLoop((mode & 1) != 0);
    reader.SetKeyFramesOnly((mode & 4) != 0);
    for (int i = 0; i < 64; ++i) {
        if (i == 24)
            reader.SetForward((mode & 2) == 0);
        if (i == 40)
            reader.SeekToFraction(0.5f);
        FrameRecord frame;
        frame.playMode = (mode & 8) != 0 ? kPlayModeFrameStep : 0;
        int result = reader.ReadFrame(&frame);
        if (result == kRecordOk && frame.size > 0) {
            volatile uint8_t sink = frame.packet[frame.size - 1];
            (void)sink;
        }
        if (result == kRecordHeld)
            clock.advance(100);
    }
    return 0;
}
