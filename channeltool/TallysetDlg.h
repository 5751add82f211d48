#pragma once

// Tallyset's main dialog: logs into the device, reads channel 0's encoding
// record, lets the user choose resolution, frame rate and bit rate of each
// stream type, and writes the record back on "Save".

#include <cstdint>

#include "channeltool/CommandLine.h"
#include "channeltool/EncodingModel.h"
#include "channeltool/ToolSettings.h"
#include "platform/mfc/Dialog.h"
#include "platform/netsdk/NetSdk.h"

// The configuration command of the encoding record, its channel and the
// network SDK's answer wait.
constexpr uint32_t kEncodingConfigCommand = 3;
constexpr int32_t kEncodingChannel = 0;
constexpr uint32_t kConfigWaitMs = 500;

class CTallysetDlg : public CDialog {
public:
    // commandLine: the parsed command line (an address means no login
    // dialog); settings: the login dialog's preset password.
    CTallysetDlg(const ToolCommandLine& commandLine, const ToolSettings& settings);
    ~CTallysetDlg() override;

    int32_t getLoginHandle() const { return m_loginHandle; }
    const EncodingRecord& getRecord() const { return m_record; }
    int getCurrentStreamType() const { return m_currentStream; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(int id, int code) override;
    void OnSysCommand(UINT id, LPARAM lParam) override;
    void OnDestroy() override;

private:
    // Login by the dialog (no address given) or by the command line; the
    // handle or 0.
    int32_t logIn();
    // Logs in; on failure says why on standard error. The handle, or 0.
    int32_t logInTo(const std::string& address, int port, const std::string& user,
                    const std::string& password);
    bool readRecord();
    void fillCombos();
    void fillBitRates(int resolutionItem, int frameRateItem);
    void showStreamType(int s);
    bool storeStreamType(int s);

    void OnSelchangeStreamType();
    void OnSelchangeResolutionOrFrameRate();
    void OnSelchangeBitRate();
    void OnSave();
    void showMessage(const char* text);

    CComboBox& combo(int id) const;

    ToolCommandLine m_commandLine;
    ToolSettings m_settings;
    int32_t m_loginHandle = 0;
    uint8_t m_frameRateValue = 0;
    int m_lowestBitRate = 0;
    int m_highestBitRate = 0;
    int m_currentStream = 0;
    EncodingRecord m_record;
    NetSdkDeviceInfo m_deviceInfo{};
    std::string m_rangeText;
};
