#include "searcher/app/ExampleDeviceInfoListener.h"

#include <chrono>
#include <utility>

#include "platform/mfc/Messages.h"

const char* const ExampleDeviceInfoListener::kInternalRecorderModel = "NVR-INTERNAL-REC-01";
const char* const ExampleDeviceInfoListener::kCustomerRecorderModel = "LS-NVR-16";

// A record on its way to the window. The window's handler reads `info`; the
// room it takes is given back when the queue lets go of it.
struct ExampleDeviceInfoListener::Copy {
    Copy(const SearchDeviceInfo& record, std::shared_ptr<Waiting> owner, size_t size)
        : info(record), waiting(std::move(owner)), bytes(size)
    {
    }
    ~Copy()
    {
        std::lock_guard<std::mutex> lock(waiting->mutex);
        --waiting->records;
        waiting->bytes -= bytes;
        waiting->roomFreed.notify_all();
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    SearchDeviceInfo info;
    std::shared_ptr<Waiting> waiting;
    size_t bytes;
};

SearchDeviceInfo ExampleDeviceInfoListener::toSearchDeviceInfo(const DeviceSummaryInfo& summary)
{
    return makeSearchDeviceInfo(summary, summary.getDeviceIP(), summary.getDevicePort());
}

size_t ExampleDeviceInfoListener::handOverBytes(const SearchDeviceInfo& info)
{
    return sizeof(Copy) + info.deviceId.size() + info.ipAddress.size() + info.productModel.size() +
           info.version.getHardwareVer().size() + info.version.getSoftwareVer().size();
}

void ExampleDeviceInfoListener::onDeviceFound(const SearchDeviceInfo& info)
{
    handOver(info);
}

void ExampleDeviceInfoListener::onDeviceFound(const DeviceSummaryInfo& summary)
{
    handOver(toSearchDeviceInfo(summary));
}

bool ExampleDeviceInfoListener::takeRoom(size_t bytes)
{
    std::unique_lock<std::mutex> lock(waiting->mutex);
    // A record alone always fits, so that one larger than the byte limit
    // still reaches an idle window.
    auto room = [&] {
        return waiting->records == 0 ||
               (waiting->records < limits.records && waiting->bytes + bytes <= limits.bytes);
    };
    if (!waiting->roomFreed.wait_for(lock, std::chrono::milliseconds(limits.roomWaitMs), room))
        return false;
    ++waiting->records;
    waiting->bytes += bytes;
    return true;
}

void ExampleDeviceInfoListener::handOver(const SearchDeviceInfo& info)
{
    if (info.productModel.empty())
        return;
    const size_t bytes = handOverBytes(info);
    if (!takeRoom(bytes))
        return;
    // The window's queue owns the copy from here: the window's handler reads
    // it, and it goes once handled, removed with the list's emptying, or
    // found to be for a window that is gone.
    auto copy = std::make_shared<Copy>(info, waiting, bytes);
    if (copy->info.productModel == kInternalRecorderModel)
        copy->info.productModel = kCustomerRecorderModel;
    PostOwnedMessage(targetWindow, messageId, std::shared_ptr<void>(copy, &copy->info));
}
