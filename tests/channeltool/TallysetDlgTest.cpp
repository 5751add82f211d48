// The main dialog, driven through the dialog layer's in-memory backend,
// against the simulated netsdk device on 127.0.0.1.

#include "channeltool/TallysetDlg.h"

#include <memory>

#include <gtest/gtest.h>

#include "channeltool/Resource.h"
#include "platform/mfc/Backend.h"
#include "tools/netsdk-device/NetSdkDevice.h"

namespace {

// Gives each test a fresh in-memory screen and a device of its own. Tests hold the dialog in a
// local variable, so it is destroyed before the screen and the device it uses.
class TallysetDlgTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running without a device.
    void SetUp() override { ASSERT_TRUE(device.start()); }

    // Reads the port from the running device, so it has to be called after the start and before
    // any stop.
    ToolCommandLine commandLine(const std::string& user = "admin", const std::string& password = "9735")
    {
        ToolCommandLine values;
        values.address = "127.0.0.1";
        values.port = device.port();
        values.user = user;
        values.password = password;
        return values;
    }

    // The backend has to be in place before Create, because Create already logs in, reads the
    // record and may open the login dialog or show messages. The dialog comes back even when one
    // of these steps failed; tests then look at its modal result.
    std::unique_ptr<CTallysetDlg> open(const ToolCommandLine& values,
                                       const ToolSettings& settings = ToolSettings())
    {
        auto dialog = std::make_unique<CTallysetDlg>(values, settings);
        dialog->useBackend(screen);
        dialog->Create(nullptr);
        return dialog;
    }

    // The cast is unchecked, so id must belong to a combo box of the dialog.
    static CComboBox& combo(CTallysetDlg& dialog, int id)
    {
        return *static_cast<CComboBox*>(dialog.GetDlgItem(id));
    }
    static CEdit& customEdit(CTallysetDlg& dialog)
    {
        return *static_cast<CEdit*>(dialog.GetDlgItem(IDC_CUSTOM_BIT_RATE));
    }
    static std::vector<std::string> items(CComboBox& box)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < box.GetCount(); ++i)
            texts.push_back(box.GetItemText(i));
        return texts;
    }
    static std::string selected(CComboBox& box) { return box.GetItemText(box.GetCurSel()); }
    // Picks the bit-rate item with text.
    static void pickBitRate(CTallysetDlg& dialog, const std::string& text)
    {
        // Searches by text because the position of a rate depends on the current range. userPick
        // acts as the user would, so the dialog reacts to the selection as well.
        CComboBox& rates = combo(dialog, IDC_BIT_RATE);
        for (int i = 0; i < rates.GetCount(); ++i)
            if (rates.GetItemText(i) == text) {
                rates.userPick(i);
                return;
            }
        // Does not end the test; the caller goes on with the old selection.
        ADD_FAILURE() << "no bit rate " << text;
    }

    // The texts of the dialog's labels, group boxes and buttons, template
    // order.
    static std::vector<std::string> fixedTexts(CDialog& dialog)
    {
        std::vector<std::string> texts;
        for (CWnd* control : dialog.controls())
            if (control->getKind() == ControlKind::Static || control->getKind() == ControlKind::PushButton)
                texts.push_back(control->GetWindowText());
        return texts;
    }

    // Messages pile up over the life of the screen, so tests that open several dialogs clear them
    // in between.
    std::vector<std::string> shownTexts() const
    {
        std::vector<std::string> texts;
        for (const MemoryBackend::Shown& shown : screen.messages)
            texts.push_back(shown.text);
        return texts;
    }

    MemoryBackend screen;
    NetSdkDevice device;
};

TEST_F(TallysetDlgTest, CommandLineLoginReadsTheRecordAndShowsGeneral)
{
    auto dialog = open(commandLine());
    ASSERT_GT(dialog->getLoginHandle(), 0);
    EXPECT_EQ(screen.modalRuns, 0) << "an address means no login dialog";
    EXPECT_TRUE(screen.messages.empty());
    EXPECT_EQ(device.lastUserBytes(), NetSdkDevice::expectedUser("admin"));
    EXPECT_EQ(dialog->getRecord().bytes.size(), 340u);
    // This form of std::equal takes its length from the record, so the fixture must be at least as
    // long.
    EXPECT_TRUE(std::equal(dialog->getRecord().bytes.begin(), dialog->getRecord().bytes.end(),
                           NetSdkDevice::fixtureRecord(0).begin()));

    EXPECT_EQ(dialog->GetWindowText(), "Tallyset");
    EXPECT_EQ(fixedTexts(*dialog),
              (std::vector<std::string>{"Code-Stream Type", "Resolution", "Frame rate (FPS)", "Bit Rate Type",
                                        "(3584-8192Kb/s)", "Save", "Close"}));
    EXPECT_EQ(items(combo(*dialog, IDC_STREAM_TYPE)),
              (std::vector<std::string>{"General", "Motion", "Alarm"}));
    EXPECT_EQ(items(combo(*dialog, IDC_RESOLUTION)),
              (std::vector<std::string>{"1080P(1920*1080)", "1.3M(1280*960)", "720P(1280*720)"}));
    EXPECT_EQ(combo(*dialog, IDC_FRAME_RATE).GetCount(), 30);
    EXPECT_EQ(selected(combo(*dialog, IDC_STREAM_TYPE)), "General");
    EXPECT_EQ(selected(combo(*dialog, IDC_RESOLUTION)), "1080P(1920*1080)");
    EXPECT_EQ(selected(combo(*dialog, IDC_FRAME_RATE)), "25");
    EXPECT_EQ(items(combo(*dialog, IDC_BIT_RATE)),
              (std::vector<std::string>{"4096", "6144", "8192", "Customized"}));
    // The item data 9999, not the text, marks the entry for a custom value.
    EXPECT_EQ(combo(*dialog, IDC_BIT_RATE).GetItemData(3), 9999u);
    EXPECT_EQ(selected(combo(*dialog, IDC_BIT_RATE)), "4096");
    EXPECT_EQ(dialog->GetDlgItemText(IDC_BIT_RATE_RANGE), "(3584-8192Kb/s)");
    EXPECT_FALSE(customEdit(*dialog).IsWindowEnabled());
    EXPECT_TRUE(dialog->GetDlgItem(IDC_RESOLUTION)->IsWindowEnabled());
    EXPECT_NE(dialog->GetIcon(TRUE), nullptr);
}

// The script plays the user while open is still running. It notes the presets before it changes
// anything: no address, user admin, the password from the settings and port 4000. The preset
// password is a wrong one for the device, so the login succeeds only with what the script types.
TEST_F(TallysetDlgTest, LoginDialogStartsWithThePresetsAndLogsIn)
{
    std::vector<std::string> seen;
    bool masked = false;
    screen.setModalScript(IDD_LOGIN, [&](CDialog& login) {
        seen = {login.GetWindowText(), login.GetDlgItemText(IDC_LOGIN_ADDRESS),
                login.GetDlgItemText(IDC_LOGIN_USER), login.GetDlgItemText(IDC_LOGIN_PASSWORD),
                login.GetDlgItemText(IDC_LOGIN_PORT)};
        for (const std::string& text : fixedTexts(login))
            seen.push_back(text);
        masked = static_cast<CEdit*>(login.GetDlgItem(IDC_LOGIN_PASSWORD))->isPassword();
        login.SetDlgItemText(IDC_LOGIN_ADDRESS, "127.0.0.1");
        login.SetDlgItemText(IDC_LOGIN_PASSWORD, "9735");
        login.SetDlgItemText(IDC_LOGIN_PORT, std::to_string(device.port()));
        login.clickButton(IDC_LOGIN_BUTTON);
        return login.getModalResult();
    });
    ToolSettings settings;
    settings.presetPassword = "from-settings";
    auto dialog = open(ToolCommandLine(), settings);
    EXPECT_EQ(screen.modalRuns, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"Login", "", "admin", "from-settings", "4000", "IP Address:",
                                              "User Name:", "Password:", "Port:", "Login", "Cancel"}));
    EXPECT_TRUE(masked);
    EXPECT_GT(dialog->getLoginHandle(), 0);
    EXPECT_TRUE(screen.messages.empty());
}

TEST_F(TallysetDlgTest, LoginDialogRefusesAPortThatIsNoNumber)
{
    int loginButtonRuns = 0;
    screen.setModalScript(IDD_LOGIN, [&](CDialog& login) {
        login.SetDlgItemText(IDC_LOGIN_PORT, "40a0");
        login.clickButton(IDC_LOGIN_BUTTON);
        // Any result other than IDOK means that the click did not close the dialog.
        loginButtonRuns += login.getModalResult() == IDOK ? 0 : 1;
        // Ends the login dialog, which adds the second message, "Fail to login!!", to the one
        // about the integer.
        login.clickButton(IDCANCEL);
        return login.getModalResult();
    });
    auto dialog = open(ToolCommandLine());
    EXPECT_EQ(loginButtonRuns, 1) << "the dialog stayed open";
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"Please enter an integer.", "Fail to login!!"}));
}

// Every failure shows the same message and closes the dialog; only standard error tells the causes
// apart. The name of 32 characters is refused before anything is sent, hence 0 requests at the
// device, while a wrong password costs one.
TEST_F(TallysetDlgTest, FailedLoginsSayFailToLoginAndCloseTheDialog)
{
    struct Case {
        const char* name;
        bool useDialog;
        std::string user;
        std::string password;
        bool deviceRefuses;
        int deviceLoginRequests;
        std::string cause;  // on standard error; "" for nothing printed
    } cases[] = {
        {"cancelled login dialog", true, "admin", "9735", false, 0, ""},
        {"wrong password", false, "admin", "wrong", false, 1, "refused the user name or password"},
        {"wrong user", false, "guest", "9735", false, 1, "refused the user name or password"},
        {"device refuses", false, "admin", "9735", true, 1, "refused the user name or password"},
        {"user name of 32 characters", false, std::string(32, 'a'), "9735", false, 0,
         "user name is longer than 31 characters"},
    };
    for (const Case& c : cases) {
        screen.messages.clear();
        device.setRefuseLogin(c.deviceRefuses);
        // One device serves all the cases, so its counters are compared as differences.
        int before = device.counts().refusedLogins + device.counts().logins;
        // Set for each case, but it runs only where the command line has no address and the login
        // dialog opens.
        screen.setModalScript(IDD_LOGIN, [](CDialog& login) {
            login.clickButton(IDCANCEL);
            return login.getModalResult();
        });
        ToolCommandLine values = c.useDialog ? ToolCommandLine() : commandLine(c.user, c.password);
        ::testing::internal::CaptureStderr();
        auto dialog = open(values);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(dialog->getLoginHandle(), 0) << c.name;
        EXPECT_EQ(dialog->getModalResult(), IDCANCEL) << c.name;
        EXPECT_EQ(shownTexts(), std::vector<std::string>{"Fail to login!!"}) << c.name;
        EXPECT_EQ(device.counts().refusedLogins + device.counts().logins - before, c.deviceLoginRequests)
            << c.name;
        // Cancelling is the user's own decision and prints nothing, so there is no cause to look
        // for.
        if (c.cause.empty()) {
            EXPECT_EQ(printed, "") << c.name;
            continue;
        }
        const std::string said =
            "tallyset: cannot log in to 127.0.0.1:" + std::to_string(device.port()) + " as " + c.user + ": ";
        // With start position 0, rfind can match only at the beginning, so this tests for a
        // prefix.
        EXPECT_EQ(printed.rfind(said, 0), 0u) << c.name << ": " << printed;
        EXPECT_NE(printed.find(c.cause), std::string::npos) << c.name << ": " << printed;
    }
}

TEST_F(TallysetDlgTest, NoDeviceAtTheAddressFailsToLogin)
{
    ToolCommandLine values = commandLine();
    // The values were taken first because they need the port of the running device.
    device.stop();
    ::testing::internal::CaptureStderr();
    auto dialog = open(values);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(shownTexts(), std::vector<std::string>{"Fail to login!!"});
    EXPECT_NE(printed.find("refused the connection or cannot be reached"), std::string::npos) << printed;
}

// The login succeeds in these cases, so the handle stays positive although the dialog closes. One
// missing byte is enough to reject a record: 339 of 340 fails just like 1.
TEST_F(TallysetDlgTest, FailedOrShortReadsSayFailToGetConfigData)
{
    struct Case {
        const char* name;
        bool failGet;
        size_t shortLength;
        bool hold;
    } cases[] = {
        {"device refuses the read", true, 0, false},
        {"record of 339 bytes", false, 339, false},
        {"record of 1 byte", false, 1, false},
        {"answer after the wait", false, 0, true},
    };
    for (const Case& c : cases) {
        screen.messages.clear();
        // All three settings are written on each pass, so a fault from the previous case does not
        // carry over.
        device.setFailGet(c.failGet);
        device.setShortRecord(c.shortLength);
        device.setHoldAnswers(c.hold);
        auto dialog = open(commandLine());
        EXPECT_GT(dialog->getLoginHandle(), 0) << c.name;
        EXPECT_EQ(dialog->getModalResult(), IDCANCEL) << c.name;
        EXPECT_EQ(shownTexts(), std::vector<std::string>{"Fail to get config data!!"}) << c.name;
        EXPECT_EQ(dialog->getRecord().bytes, EncodingRecord().bytes)
            << c.name << ": nothing kept of a failed read";
        // This is the label's initial text, recognisable by its spaces. A fill would have written
        // "(3584-8192Kb/s)" for the fixture, so it shows that the stream was never displayed.
        EXPECT_EQ(dialog->GetDlgItemText(IDC_BIT_RATE_RANGE), "(2048 - 8192 Kb/s)") << c.name;
        // Lets go of the answer kept back in the last case, after the dialog has given up on it.
        device.releaseHeld();
    }
}

// Only General may choose a resolution, so the box is disabled for the other two types. Each
// switch first stores the type being left, which is why its values have to be valid.
TEST_F(TallysetDlgTest, SwitchingStreamTypesShowsEachAndDisablesTheResolution)
{
    auto dialog = open(commandLine());
    combo(*dialog, IDC_STREAM_TYPE).userPick(1);  // Motion: 15 fps, 2048
    EXPECT_EQ(dialog->getCurrentStreamType(), 1);
    EXPECT_FALSE(dialog->GetDlgItem(IDC_RESOLUTION)->IsWindowEnabled());
    EXPECT_EQ(selected(combo(*dialog, IDC_FRAME_RATE)), "15");
    EXPECT_EQ(selected(combo(*dialog, IDC_BIT_RATE)), "2048");
    EXPECT_EQ(dialog->GetDlgItemText(IDC_BIT_RATE_RANGE), "(2048-8192Kb/s)");
    EXPECT_FALSE(customEdit(*dialog).IsWindowEnabled());

    combo(*dialog, IDC_STREAM_TYPE).userPick(2);  // Alarm: 10 fps, 3000 is no list value
    EXPECT_FALSE(dialog->GetDlgItem(IDC_RESOLUTION)->IsWindowEnabled());
    EXPECT_EQ(selected(combo(*dialog, IDC_FRAME_RATE)), "10");
    EXPECT_EQ(selected(combo(*dialog, IDC_BIT_RATE)), "Customized");
    EXPECT_TRUE(customEdit(*dialog).IsWindowEnabled());
    EXPECT_EQ(customEdit(*dialog).GetWindowText(), "3000");

    // Leaving Alarm stores its custom 3000, which is in range at 10 frames, so no message appears.
    combo(*dialog, IDC_STREAM_TYPE).userPick(0);
    EXPECT_TRUE(dialog->GetDlgItem(IDC_RESOLUTION)->IsWindowEnabled());
    EXPECT_FALSE(customEdit(*dialog).IsWindowEnabled());
    EXPECT_TRUE(screen.messages.empty());
}

TEST_F(TallysetDlgTest, ChangingResolutionOrFrameRateResetsTheBitRateChoice)
{
    auto dialog = open(commandLine());
    pickBitRate(*dialog, "8192");
    // At 5 frames the range ends at 5120, so the 8192 picked before is no longer offered and the
    // preselected 896 takes its place.
    combo(*dialog, IDC_FRAME_RATE).userPick(4);  // 5 fps at 1080P
    EXPECT_EQ(selected(combo(*dialog, IDC_BIT_RATE)), "896");
    EXPECT_EQ(dialog->GetDlgItemText(IDC_BIT_RATE_RANGE), "(896-5120Kb/s)");
    pickBitRate(*dialog, "4096");
    // The same happens with 4096, which lies above 2048, the limit for 720P at 5 frames; 448 is
    // preselected.
    combo(*dialog, IDC_RESOLUTION).userPick(2);  // 720P at 5 fps
    EXPECT_EQ(selected(combo(*dialog, IDC_BIT_RATE)), "448");
    EXPECT_EQ(dialog->GetDlgItemText(IDC_BIT_RATE_RANGE), "(384-2048Kb/s)");
}

TEST_F(TallysetDlgTest, CustomValueOutOfRangeRefusesTheSwitchAndTheSave)
{
    auto dialog = open(commandLine());
    pickBitRate(*dialog, "Customized");
    EXPECT_TRUE(customEdit(*dialog).IsWindowEnabled());
    // Typing that contains anything but digits is refused as a whole.
    EXPECT_FALSE(customEdit(*dialog).userType("30a0")) << "digits only";
    ASSERT_TRUE(customEdit(*dialog).userType("3000"));  // below 3584

    // The switch would have to store General first. 3000 is below 3584, so storing fails and the
    // dialog stays on General.
    combo(*dialog, IDC_STREAM_TYPE).userPick(1);
    EXPECT_EQ(combo(*dialog, IDC_STREAM_TYPE).GetCurSel(), 0) << "the previous selection is back";
    EXPECT_EQ(dialog->getCurrentStreamType(), 0);
    dialog->clickButton(IDC_SAVE);
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"Custom bitrate value is invalid!!",
                                                      "Custom bitrate value is invalid!!"}));
    // Neither attempt sent anything to the device.
    EXPECT_EQ(device.counts().sets, 0);

    ASSERT_TRUE(customEdit(*dialog).userType("5000"));
    dialog->clickButton(IDC_SAVE);
    EXPECT_EQ(device.counts().sets, 1);
    EXPECT_EQ(EncodingRecord{}.bytes.size(), device.record(0).size());
    // The bit rate is stored with its low byte first: 5000 is 0x1388, so byte 42 holds 0x88 and
    // byte 43 holds 0x13.
    EXPECT_EQ(device.record(0)[42] | (device.record(0)[43] << 8), 5000);
}

TEST_F(TallysetDlgTest, SaveSendsTheChosenFieldsAndEveryOtherByteAsRead)
{
    auto dialog = open(commandLine());
    combo(*dialog, IDC_RESOLUTION).userPick(2);   // 720P
    combo(*dialog, IDC_FRAME_RATE).userPick(29);  // 30 fps: preselects 6144
    EXPECT_EQ(selected(combo(*dialog, IDC_BIT_RATE)), "6144");
    // This order matters: Motion takes its resolution code from General's stored one, so General
    // has to be in the record before Motion is stored by the save.
    combo(*dialog, IDC_STREAM_TYPE).userPick(1);  // stores General, shows Motion
    pickBitRate(*dialog, "4096");
    dialog->clickButton(IDC_SAVE);
    EXPECT_TRUE(screen.messages.empty());
    EXPECT_TRUE(dialog->isCreated()) << "the dialog stays open";

    std::vector<uint8_t> expected = NetSdkDevice::fixtureRecord(0);
    // Writes the expected fields of type s into the copy of the fixture. For General, 6144 is
    // 0x1800, so byte 42 becomes 0x00 and byte 43 becomes 0x18, and byte 56 becomes 60.
    auto put = [&](int s, uint8_t fps, uint8_t code, uint16_t rate) {
        expected[38 + 24 * s] = fps;
        expected[40 + 24 * s] = code;
        expected[42 + 24 * s] = static_cast<uint8_t>(rate & 0xFF);
        expected[43 + 24 * s] = static_cast<uint8_t>(rate >> 8);
        expected[56 + 24 * s] = static_cast<uint8_t>(2 * fps);
    };
    put(0, 30, 17, 6144);
    put(1, 15, 17, 4096);  // Motion follows General's resolution
    // Comparing the whole record also covers the bytes the dialog does not show.
    EXPECT_EQ(device.record(0), expected);
    EXPECT_EQ(device.record(1), NetSdkDevice::fixtureRecord(1));
}

TEST_F(TallysetDlgTest, Code17OnGeneralShowsAs720PAndSavesUnchanged)
{
    std::vector<uint8_t> record = NetSdkDevice::fixtureRecord(0);
    record[40] = 17;
    record[42] = 0x00;  // 1792 at 25 fps is within 720P's range
    record[43] = 0x07;
    // Has to come before open, because the dialog reads the record while it is created.
    device.setRecord(0, record);
    auto dialog = open(commandLine());
    EXPECT_EQ(selected(combo(*dialog, IDC_RESOLUTION)), "720P(1280*720)");
    EXPECT_EQ(selected(combo(*dialog, IDC_BIT_RATE)), "1792");
    dialog->clickButton(IDC_SAVE);
    // The save rewrites General's fields with the values they already had, so not a single byte
    // may differ.
    EXPECT_EQ(device.record(0), record);
}

TEST_F(TallysetDlgTest, FailedWriteSaysFailToSaveConfigAndStays)
{
    auto dialog = open(commandLine());
    device.setFailSet(true);
    dialog->clickButton(IDC_SAVE);
    EXPECT_EQ(shownTexts(), std::vector<std::string>{"Fail to save config!!"});
    EXPECT_TRUE(dialog->isCreated());
    device.setFailSet(false);
    dialog->clickButton(IDC_SAVE);
    // The count stays at 1: the second save succeeds without a message, so a failed write does not
    // block a later one.
    EXPECT_EQ(screen.messages.size(), 1u);
}

TEST_F(TallysetDlgTest, SystemCommand16OpensTheAboutBox)
{
    auto dialog = open(commandLine());
    // FALSE asks for the window's own menu with its added entries; TRUE would reset it to the
    // default.
    const std::vector<CMenu::Item>& menu = dialog->GetSystemMenu(FALSE)->items();
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].flags, MF_SEPARATOR);
    EXPECT_EQ(menu[1].id, 16u);
    EXPECT_EQ(menu[1].text, "&About Tallyset...");

    std::vector<std::string> about;
    HICON icon = nullptr;
    // The box is modal, so its texts and icon have to be collected in the script, before the click
    // on OK ends it.
    screen.setModalScript(IDD_ABOUTBOX, [&](CDialog& box) {
        about.push_back(box.GetWindowText());
        for (CWnd* control : box.controls())
            if (control->getKind() == ControlKind::Static)
                about.push_back(control->GetWindowText());
        icon = box.GetIcon(TRUE);
        box.clickButton(IDOK);
        return box.getModalResult();
    });
    dialog->userSysCommand(menu[1].id);
    EXPECT_EQ(screen.modalRuns, 1);
    EXPECT_EQ(about,
              (std::vector<std::string>{"About Tallyset", "Tallyset, Version 1.0", "Copyright (C) 2026"}));
    EXPECT_EQ(icon, dialog->GetIcon(TRUE));
    // 31 differs from 16 only in the low four bits, which Windows reserves for its own use in
    // system commands.
    dialog->userSysCommand(31);
    EXPECT_EQ(screen.modalRuns, 2) << "16 to 31 all open it";

    dialog->userSysCommand(SC_CLOSE);
    EXPECT_EQ(screen.modalRuns, 2) << "other commands are handled as usual";
    EXPECT_EQ(dialog->getModalResult(), IDCANCEL);
}

TEST_F(TallysetDlgTest, ClosingTheDialogCleansUpTheSdk)
{
    auto dialog = open(commandLine());
    // The device notices connections on its own time, so both checks wait up to 5 seconds instead
    // of reading the counter once.
    ASSERT_TRUE(device.waitFor([](const NetSdkDevice::Counts& c) { return c.connections == 1; }, 5000));
    // The dialog object still exists after this call, so the connection has to end with the window
    // and not with the destructor.
    dialog->DestroyWindow();
    EXPECT_TRUE(device.waitFor([](const NetSdkDevice::Counts& c) { return c.connections == 0; }, 5000));
}

}  // namespace
