// Opens the input as an "HHDV" record file (in memory) and reads it in the
// directions and seeks that its last bytes choose: header and index checks,
// the scan, the write-back (also failing) and every read path of the
// indexed reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "player/record/IndexedReader.h"

using namespace vidplay::record;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    uint8_t mode = data[size - 1];
    uint8_t seek = data[size - 2];
    MemoryFileSystem files;
    // A path without "mp6" is its own side path.
    const std::string path = (mode & 0x08) != 0 ? "/rec/a.dat" : "/rec/a.mp6";
    files.put(path, std::vector<uint8_t>(data, data + size - 2));
    if (mode & 0x80)
        files.put("/rec/a.idx0", std::vector<uint8_t>(data, data + (size - 2) / 2));
    files.setInUse(path, (mode & 0x40) != 0);
    if (mode & 0x30)
        files.failWritesAfter(((mode >> 4) & 3) - 1);
    IndexedReader reader(files);
    int seconds = 0;
    if (reader.OpenList(&path, 1, &seconds) != kRecordOk)
        return 0;
    reader.SetLoop((mode & 1) != 0);
    reader.SetForward((mode & 2) == 0);
    reader.SetKeyFramesOnly((mode & 4) != 0);
    for (int i = 0; i < 64; ++i) {
        if (i == 8)
            reader.SeekToFraction(static_cast<float>(seek) * 0.5f);
        if (i == 16)
            reader.SeekToSecond(seek);
        FrameRecord frame;
        int result = reader.ReadFrame(&frame);
        if (result == kRecordOk && frame.size > 0) {
            volatile uint8_t sink = frame.packet[frame.size - 1];
            (void)sink;
        }
    }
    return 0;
}
