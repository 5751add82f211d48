#pragma once

// The about box: the program icon, the program's name and version.

#include "platform/mfc/Dialog.h"

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* parentWnd = nullptr);
    ~CAboutDlg() override;

protected:
    BOOL OnInitDialog() override;
};
