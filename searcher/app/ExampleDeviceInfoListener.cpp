#include "searcher/app/ExampleDeviceInfoListener.h"

#include <memory>

#include "platform/mfc/Messages.h"

const char* const ExampleDeviceInfoListener::kInternalRecorderModel = "NVR-INTERNAL-REC-01";
const char* const ExampleDeviceInfoListener::kCustomerRecorderModel = "LS-NVR-16";

SearchDeviceInfo ExampleDeviceInfoListener::toSearchDeviceInfo(const DeviceSummaryInfo& summary)
{
    return makeSearchDeviceInfo(summary, summary.getDeviceIP(), summary.getDevicePort());
}

void ExampleDeviceInfoListener::onDeviceFound(const SearchDeviceInfo& info)
{
    handOver(info);
}

void ExampleDeviceInfoListener::onDeviceFound(const DeviceSummaryInfo& summary)
{
    handOver(toSearchDeviceInfo(summary));
}

void ExampleDeviceInfoListener::handOver(const SearchDeviceInfo& info)
{
    if (info.productModel.empty())
        return;
    // The window gets a copy of its own: whether it handles the message in
    // time or not, the copy is freed once, by the side that lets go last.
    auto copy = std::make_shared<SearchDeviceInfo>(info);
    if (copy->productModel == kInternalRecorderModel)
        copy->productModel = kCustomerRecorderModel;
    SendOwnedMessageTimeout(targetWindow, messageId, copy, SMTO_NORMAL, kSendTimeoutMs, nullptr);
}
