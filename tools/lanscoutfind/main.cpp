// Finds the first older device that announces itself on the named card and
// prints it:  lanscoutfind <card name> [seconds to wait, default 10]
// Exit code 0 when a device was found, 1 when none came in time, 2 on a
// usage or start error.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "base/IPTool.h"
#include "searcher/CMSDeviceSearcherTool.h"
#include "searcher/older/CMSOldDeviceModifyer.h"
#include "searcher/older/DeviceNetwork.h"

namespace {

class FirstDevice : public IDeviceDiscoveryListener {
public:
    void onDeviceFound(const DeviceSummaryInfo& summary) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (found)
            return;
        found = true;
        line = summary.getDeviceId() + " " + summary.getDeviceIP() + " " + summary.getSoftWareInfo();
        arrived.notify_all();
    }

    bool waitSeconds(int seconds)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(seconds), [&] { return found; });
    }

    std::string line;

private:
    std::mutex mutex;
    std::condition_variable arrived;
    bool found = false;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <card name> [seconds]\n", argv[0]);
        return 2;
    }
    int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    FirstDevice listener;
    CMSDeviceSearcherTool searcher;
    searcher.setNetworkCardNameList(std::vector<std::string>{argv[1]});
    searcher.setDeviceFilterFlag(true);
    searcher.setDeviceSearcherListener(&listener);
    int rc = searcher.start();
    if (rc != 0) {
        std::fprintf(stderr, "the search did not start: %d\n", rc);
        return 2;
    }
    bool found = listener.waitSeconds(seconds);
    searcher.stop();
    if (!found) {
        std::printf("no device\n");
        return 1;
    }
    std::printf("found %s\n", listener.line.c_str());
    return 0;
}
