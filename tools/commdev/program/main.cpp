// Runs one simulated COMM_HEAD device on 127.0.0.1 until SIGTERM or SIGINT,
// for trying libdevlink.so against it (login, configuration, upgrade, live
// stream, talk, broadcast, picture, record search and file, decoder).
//
//   commdev_run [--port P] [--user U] [--password W] [--no-stream] [--center P [--id N]]
//               [--search A] [--help]
// A live stream (every channel, TCP) carries a moving test pattern, H.264 of
// 352 x 288 at 25 frames a second with a key frame every second, and G.711
// A-law sound, unless --no-stream. A record search finds one file,
// "commdev/12_00_00.264", a two-second recording of the same picture that
// NET_OpenRecFile opens by that name and NET_ReadRecFile downloads.
// Prints "commdev listening on 127.0.0.1:<port> (user <U>)" once it listens.
// With --center it instead connects to a center-mode server on
// 127.0.0.1:<P>, registers as device N and prints "commdev registered as
// <N> at 127.0.0.1:<P>"; it then answers every request of the server with a
// connection of its kind (talk audio is echoed back; a live stream over UDP
// is confirmed, without frames of its own). With --search it also answers
// device searches and configurations on the card of address A (ports 59123
// and 59125, group 234.200.200.200).

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>

#include <memory>

#include "tools/commdev/CommCenter.h"
#include "tools/commdev/CommDevice.h"
#include "tools/commdev/CommLive.h"
#include "tools/commdev/CommSearch.h"

namespace {

constexpr const char* kFileName = "commdev/12_00_00.264";

void PrintUsage(const char* program, FILE* to)
{
    std::fprintf(to,
                 "usage: %s [--port P] [--user U] [--password W] [--no-stream] [--center P [--id N]]\n"
                 "          [--search A] [--help]\n"
                 "  --port P      TCP port on 127.0.0.1 (default %u)\n"
                 "  --user U      account the device accepts (default admin)\n"
                 "  --password W  its password (default 12345)\n"
                 "  --no-stream   live streams carry no pictures (by default each carries a\n"
                 "                moving test pattern: H.264 352x288, 25 frames/s, a key frame\n"
                 "                every second, with G.711 A-law sound at 8000 Hz)\n"
                 "  --center P    connect in to a center-mode server on 127.0.0.1:P\n"
                 "  --id N        the device ID it registers with there (default 4711)\n"
                 "  --search A    answer device searches on the card of IPv4 address A\n"
                 "  --help        this text\n"
                 "A record search finds %s, a two-second recording of the test\n"
                 "pattern (an \"HHDV\" record file) that the record file calls open by that\n"
                 "name and read.\n",
                 program, unsigned(CommDevice::kDefaultPort), kFileName);
}

bool ParsePort(const char* text, uint16_t& port)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// Runs a center-mode device until a stop signal or until the server drops it.
int RunCenter(uint16_t port, const CommDevice::Script& base, uint32_t id, const sigset_t& stopSignals)
{
    CenterDevice::Script script;
    script.deviceId = id;
    script.user = base.user;
    script.password = base.password;
    script.echoTalk = true;
    CenterDevice device(script);
    if (!device.Connect(port) || !device.WaitRegistered()) {
        std::fprintf(stderr, "commdev: not registered at 127.0.0.1:%u\n", unsigned(port));
        return 1;
    }
    std::printf("commdev registered as %u at 127.0.0.1:%u\n", unsigned(id), unsigned(port));
    std::fflush(stdout);
    int received = 0;
    sigwait(&stopSignals, &received);
    device.Stop();
    return 0;
}

// The live picture and the record file; both need libx264 (without it the
// device says so and runs without them).
void AddPictures(CommDevice::Script& script, bool stream)
{
    if (commlive::Loop().empty()) {
        std::fprintf(stderr, "commdev: libavcodec has no libx264 encoder: no live picture, no record file\n");
        return;
    }
    script.liveStream = stream;
    for (commwire::StreamFormat& format : script.streams) {
        format.videoType = commlive::kRecordVideoCode;
        format.width = commlive::kWidth;
        format.height = commlive::kHeight;
        format.audioType = commlive::kSoundALaw;
        format.audioRate = 8000;
    }
    script.recordFiles[kFileName] = commlive::RecordFile(commlive::kLoopFrames);
}

}  // namespace

int main(int argc, char** argv)
{
    CommDevice::Script script;
    uint16_t port = CommDevice::kDefaultPort;
    uint16_t centerPort = 0;
    uint32_t id = 4711;
    in_addr searchAddress{};
    bool search = false;
    bool stream = true;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help") {
            PrintUsage(argv[0], stdout);
            return 0;
        }
        if (name == "--no-stream") {
            stream = false;
            continue;
        }
        const bool known = name == "--port" || name == "--user" || name == "--password" ||
                           name == "--center" || name == "--id" || name == "--search";
        if (!known || i + 1 >= argc) {
            PrintUsage(argv[0], stderr);
            return 2;
        }
        const char* value = argv[++i];
        if (name == "--port" && !ParsePort(value, port)) {
            std::fprintf(stderr, "commdev: bad port %s\n", value);
            return 2;
        }
        if (name == "--center" && !ParsePort(value, centerPort)) {
            std::fprintf(stderr, "commdev: bad port %s\n", value);
            return 2;
        }
        if (name == "--id")
            id = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        if (name == "--user")
            script.user = value;
        if (name == "--password")
            script.password = value;
        if (name == "--search" && inet_pton(AF_INET, value, &searchAddress) != 1) {
            std::fprintf(stderr, "commdev: bad address %s\n", value);
            return 2;
        }
        if (name == "--search")
            search = true;
    }
    if (script.user.size() > 16 || script.password.size() > 16) {
        std::fprintf(stderr, "commdev: user and password hold at most 16 characters\n");
        return 2;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    if (centerPort != 0)
        return RunCenter(centerPort, script, id, stopSignals);
    // Something to see for the picture and record calls: a capture brings a
    // 3000-byte picture in three pieces, a record question one file record,
    // the file that record names, and a live stream the test pattern.
    AddPictures(script, stream);
    CommDevice::MediaStep picture;
    picture.type = CommDevice::MediaStep::kKey;
    picture.number = 1;
    picture.size = 3000;
    script.pictures = {picture};
    std::vector<uint8_t> record(commwire::kFoundRecordSize, 0);
    const std::string file = kFileName;
    std::copy(file.begin(), file.end(), record.begin());
    CommDevice::SearchReply files;
    files.answers = {record};
    script.searches = {files};
    CommDevice device(script);
    if (!device.Start(port)) {
        std::fprintf(stderr, "commdev: cannot listen on 127.0.0.1:%u\n", unsigned(port));
        return 1;
    }
    std::printf("commdev listening on 127.0.0.1:%u (user %s)\n", unsigned(device.Port()),
                script.user.c_str());
    std::unique_ptr<CommSearchResponder> responder;
    if (search) {
        CommSearchResponder::Script searchScript;
        searchScript.user = script.user;
        searchScript.password = script.password;
        searchScript.firstPort = device.Port();
        responder = std::make_unique<CommSearchResponder>(searchScript);
        if (!responder->Start(ntohl(searchAddress.s_addr))) {
            std::fprintf(stderr, "commdev: cannot answer searches on %s\n", inet_ntoa(searchAddress));
            return 1;
        }
        std::printf("commdev answering searches on %s\n", inet_ntoa(searchAddress));
    }
    std::fflush(stdout);
    int received = 0;
    sigwait(&stopSignals, &received);
    if (responder != nullptr)
        responder->Stop();
    device.Stop();
    return 0;
}
