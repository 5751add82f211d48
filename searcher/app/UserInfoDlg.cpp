/*
 * Exchanges the two texts between fields and controls, and ends with IDOK only once both are
 * filled in.
 */
#include "searcher/app/UserInfoDlg.h"

#include "searcher/app/Resource.h"

CUserInfoDlg::CUserInfoDlg() : CDialog(userInfoTemplate()) {}

CUserInfoDlg::~CUserInfoDlg() = default;

void CUserInfoDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_UI_USER_NAME, userName);
    DDX_Text(dx, IDC_UI_PASSWORD, password);
}

BOOL CUserInfoDlg::OnCommand(int id, int code)
{
    if (id == IDC_UI_OK && code == BN_CLICKED) {
        OnUserInfoOk();
        return TRUE;
    }
    return FALSE;
}

void CUserInfoDlg::OnUserInfoOk()
{
    // Must come first: the check below reads the fields, not the controls.
    UpdateData(TRUE);
    if (userName.empty() || password.empty()) {
        MessageBox("test", "UserInfo", MB_OK);
        return;
    }
    EndDialog(IDOK);
}
