#pragma once

// The login dialog: device address, user name, password (masked) and port.

#include <string>

#include "platform/mfc/Dialog.h"

class CLoginDlg : public CDialog {
public:
    // presetPassword: the password field's starting text (a setting).
    CLoginDlg(const std::string& presetPassword, CWnd* parentWnd = nullptr);
    ~CLoginDlg() override;

    std::string m_address;
    std::string m_user = "admin";
    std::string m_password;
    int m_port = 4000;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(int id, int code) override;

private:
    // "Login": stores the fields and closes with OK; a port that is no
    // whole number is refused by the exchange and the dialog stays.
    void OnLogin();
};
