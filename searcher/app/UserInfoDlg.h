#pragma once

// The small dialog that asks for a user name and a password.

#include <string>

#include "platform/mfc/Dialog.h"

class CUserInfoDlg : public CDialog {
public:
    CUserInfoDlg();
    ~CUserInfoDlg() override;

    void setUserName(const std::string& value) { userName = value; }
    void setPassword(const std::string& value) { password = value; }
    const std::string& getUserName() const { return userName; }
    const std::string& getPassword() const { return password; }

    // OK: both texts are needed; with one empty a message says so and the
    // dialog stays open.
    void OnUserInfoOk();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(int id, int code) override;

private:
    std::string userName;
    std::string password;
};
