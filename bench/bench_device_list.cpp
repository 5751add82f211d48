// Filling and sorting Lanscout's device list with n devices, on the
// in-memory dialog backend with a list peer that mirrors every row change
// the way the screen peer does (a full rewrite, or the changed rows only).
// The baseline, in the same run, is the least work the same result needs: n
// records into a table by ID, then sorted by ID. Both should grow as
// n log n: compare the time per device across n.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ConsoleSink.h"
#include "platform/mfc/Backend.h"
#include "platform/mfc/Messages.h"
#include "searcher/app/ScoutdemoDlg.h"

namespace {

// Keeps a copy of the device list's rows up to date from its row changes.
class MirrorPeer : public IWindowPeer {
public:
    explicit MirrorPeer(CListCtrl& list) : list(list) {}
    void refresh(Change what) override
    {
        if (what != Change::Items && what != Change::Selection)
            return;
        CListCtrl::RowChanges changes = list.takeRowChanges();
        if (changes.all) {
            rows.assign(static_cast<size_t>(list.GetItemCount()), std::vector<std::string>());
            for (int r = 0; r < list.GetItemCount(); ++r)
                copyRow(r);
            return;
        }
        for (int r : changes.rows) {
            if (static_cast<size_t>(r) >= rows.size())
                rows.resize(static_cast<size_t>(r) + 1);
            copyRow(r);
        }
    }
    void copyRow(int r)
    {
        std::vector<std::string>& texts = rows[static_cast<size_t>(r)];
        texts.resize(static_cast<size_t>(list.GetColumnCount()));
        for (int c = 0; c < list.GetColumnCount(); ++c)
            texts[static_cast<size_t>(c)] = list.GetItemText(r, c);
    }
    CListCtrl& list;
    std::vector<std::vector<std::string>> rows;
};

class MirrorBackend : public MemoryBackend {
public:
    void dialogCreated(CDialog& dialog) override
    {
        if (CWnd* list = dialog.GetDlgItem(1010))
            list->setPeer(std::make_unique<MirrorPeer>(static_cast<CListCtrl&>(*list)));
    }
    void dialogDestroying(CDialog& dialog) override
    {
        if (CWnd* list = dialog.GetDlgItem(1010))
            list->setPeer(nullptr);
    }
};

std::string writeConfig()
{
    std::string path = "/tmp/bench_device_list_" + std::to_string(getpid()) + ".ini";
    std::ofstream(path) << "[LANGUAGE]\nlanguage=1\n[UI_1]\nAppCaption=Bench\nlistctrl_DeviceID=ID\n"
                           "listctrl_DevicePort=Port\nlistctrl_DeviceIP=IP\nlistctrl_ProductModel=Model\n"
                           "listctrl_SoftwareVer=Version\n[LOGO]\nisSupport=FALSE\n";
    return path;
}

std::vector<SearchDeviceInfo> devices(int n)
{
    std::vector<SearchDeviceInfo> out;
    for (int i = 0; i < n; ++i) {
        SearchDeviceInfo d;
        // IDs in a scrambled order, so that the sort has work to do.
        d.deviceId = "FACT-" + std::to_string((i * 7919) % 100000 + 100000);
        d.ipAddress = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
        d.controlPort = 30001;
        d.productModel = "IPC";
        d.version.setSoftwareVer("V3.1.0");
        out.push_back(d);
    }
    return out;
}

void BM_DeviceListFillAndSort(benchmark::State& state)
{
    setGuiThread();
    ScopedConsoleCapture quiet;  // the dialog's line per listed device
    const std::string config = writeConfig();
    const std::vector<SearchDeviceInfo> found = devices(static_cast<int>(state.range(0)));
    MirrorBackend screen;
    CScoutdemoDlg dialog;
    dialog.useBackend(screen);
    dialog.setConfigFilePath(config);
    dialog.Create(nullptr);
    for (auto _ : state) {
        dialog.OnCleanAll();
        for (const SearchDeviceInfo& d : found)
            dialog.OnDeviceFoundMessage(reinterpret_cast<WPARAM>(&d), 0);
        // Every device answers once more (the list updates its row).
        for (const SearchDeviceInfo& d : found)
            dialog.OnDeviceFoundMessage(reinterpret_cast<WPARAM>(&d), 0);
        dialog.getDeviceList().userColumnClick(1);
        dialog.getDeviceList().userColumnClick(0);
        benchmark::DoNotOptimize(dialog.getDeviceList().GetItemText(0, 1));
        quiet.take();
    }
    state.SetComplexityN(state.range(0));
    std::remove(config.c_str());
}

void BM_BaselineTableFillAndSort(benchmark::State& state)
{
    const std::vector<SearchDeviceInfo> found = devices(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<std::string, std::unique_ptr<SearchDeviceInfo>> table;
        std::vector<SearchDeviceInfo*> rows;
        for (int pass = 0; pass < 2; ++pass)
            for (const SearchDeviceInfo& d : found) {
                std::unique_ptr<SearchDeviceInfo>& slot = table[d.deviceId];
                if (!slot) {
                    slot.reset(new SearchDeviceInfo(d));
                    rows.push_back(slot.get());
                } else {
                    *slot = d;
                }
            }
        std::stable_sort(rows.begin(), rows.end(), [](const SearchDeviceInfo* a, const SearchDeviceInfo* b) {
            return a->deviceId > b->deviceId;
        });
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_DeviceListFillAndSort)->RangeMultiplier(4)->Range(250, 4000)->Complexity();
BENCHMARK(BM_BaselineTableFillAndSort)->RangeMultiplier(4)->Range(250, 4000)->Complexity();

BENCHMARK_MAIN();
