/*
 * Builds the heads of the configuration and upgrade requests, and decides whether a file on disk
 * may be sent for an upgrade type. The encoders only place their arguments in a COMM_HEAD and
 * leave the byte layout to EncodeCommHead. CheckUpgradeFile reads at most 64 bytes from the front
 * and 6 from the end, and UpgradeFilePasses judges by those bytes and the session alone. A short
 * file arrives there with shorter lengths, so each rule tests a length before it touches a byte.
 */
#include "netclient/Upgrade.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "netclient/CommHead.h"

namespace {

constexpr uint32_t kScramblerBMark = 305419896;
constexpr size_t kFirstBytes = 64;
constexpr size_t kTailBytes = 6;
constexpr unsigned char kHardwareMark[] = {'H', 'H', 'D', 'V'};

bool Tail(const unsigned char* last, size_t lastLength, const unsigned char (&mark)[4])
{
    // The length test comes first and asks for all six bytes, so a caller may read last[4] and
    // last[5] once this returned true.
    return lastLength >= kTailBytes && std::memcmp(last, mark, 4) == 0;
}

bool HardwareFits(const UpgradeCheckSession& session, unsigned char t, unsigned char h)
{
    const uint32_t d = session.deviceType;
    const unsigned char low = static_cast<unsigned char>(d);
    // The whole word is compared here, the low byte below: 5 needs h equal to 5, while 0x105 goes
    // on to the upper four bits and takes h from 0x00 to 0x0F. From 16 up, t plays no part.
    if (d < 16)
        return t == static_cast<unsigned char>(session.loginWord16) && h == d;
    if (low == 0x30 || low == 0x35)
        return h == low;
    return (h >> 4) == (low >> 4);
}

// Reads exactly n bytes at offset; false on an error or a short read.
bool ReadAt(int fd, off_t offset, unsigned char* into, size_t n)
{
    size_t done = 0;
    while (done < n) {
        // pread may bring fewer bytes than asked, so the loop goes on from where it stopped. A
        // result of 0 is the end of the file, as when it shrank after its size was taken. With n
        // of 0, an empty file, nothing is read and the result is true.
        const ssize_t got = pread(fd, into + done, n - done, offset + off_t(done));
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

}  // namespace

void EncodeConfigHead(uint32_t type, uint32_t version, uint32_t param, uint32_t length, unsigned char* out)
{
    EncodeCommHead(COMM_HEAD{kCommMagic, kConfigCommandBase + type, 0, version, param, 0, length}, out);
}

void EncodeUpgradeStart(uint32_t version, uint32_t fileLength, uint32_t pathBytes, unsigned char* out)
{
    EncodeCommHead(COMM_HEAD{kCommMagic, kUpgradeCommand, 0, version, fileLength, 0, pathBytes}, out);
}

void EncodeUpgradeData(uint32_t version, uint32_t sequence, uint32_t offset, uint32_t length,
                       unsigned char* out)
{
    EncodeCommHead(COMM_HEAD{kCommMagic, kUpgradeCommand, sequence, version, offset, 0, length}, out);
}

void EncodeUpgradeEnd(uint32_t version, uint32_t type, unsigned char* out)
{
    EncodeCommHead(COMM_HEAD{kCommMagic, kUpgradeCommand, kUpgradeEndSequence, version, type, 0, 4}, out);
}

bool UpgradeFilePasses(uint32_t type, const UpgradeCheckSession& session, const unsigned char* first,
                       size_t firstLength, const unsigned char* last, size_t lastLength)
{
    switch (type) {
    case 32:
    case 40:
        // The second word ends at byte 64, which is why kFirstBytes is 64. The tail is not looked
        // at in this case.
        if (session.scramblerB)
            return firstLength >= kFirstBytes && WordAt(first, 0) == kScramblerBMark &&
                   WordAt(first, 60) == kScramblerBMark;
        return Tail(last, lastLength, kHardwareMark) && HardwareFits(session, last[4], last[5]);
    case 39: return Tail(last, lastLength, kHardwareMark) && last[4] == 253;
    case 41:
        // Two markers are known for this type; either passes.
        return (Tail(last, lastLength, {'K', 'W', 'R', 'B'}) ||
                Tail(last, lastLength, {'F', 'X', 'V', 'T'})) &&
               last[5] == 0xAA;
    default: return true;
    }
}

bool CheckUpgradeFile(uint32_t type, const UpgradeCheckSession& session, const char* path)
{
    // Non-blocking, so that a path naming a pipe or device cannot hold the call.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat about {};
    bool passes = false;
    // Asking the open descriptor rather than the path keeps the size and the bytes from the same
    // file. The limit is 65534 * 1024 = 67106816 bytes, so a length that passes also fits the
    // 32-bit head fields.
    if (fstat(fd, &about) == 0 && S_ISREG(about.st_mode) && uint64_t(about.st_size) <= kUpgradeMaxFile) {
        const size_t length = size_t(about.st_size);
        unsigned char first[kFirstBytes] = {};
        unsigned char last[kTailBytes] = {};
        const size_t firstLength = length < kFirstBytes ? length : kFirstBytes;
        const size_t lastLength = length < kTailBytes ? length : kTailBytes;
        // Below 70 bytes the two reads overlap: a file of 4 bytes is read twice from offset 0. The
        // reads happen for types without a check too, so an unreadable file fails for them as
        // well.
        passes = ReadAt(fd, 0, first, firstLength) &&
                 ReadAt(fd, off_t(length - lastLength), last, lastLength) &&
                 UpgradeFilePasses(type, session, first, firstLength, last, lastLength);
    }
    close(fd);
    return passes;
}
