/*
 * Moves the four login fields between the members and their controls. The Login button reads the
 * controls back and closes the dialog with OK only if that succeeds, so the members hold the
 * user's input after IDOK.
 */
#include "channeltool/LoginDlg.h"

#include "channeltool/Resource.h"

CLoginDlg::CLoginDlg(const std::string& presetPassword, CWnd* parentWnd)
    : CDialog(loginTemplate(), parentWnd), m_password(presetPassword)
{
}

CLoginDlg::~CLoginDlg()
{
    DestroyWindow();
}

void CLoginDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_LOGIN_ADDRESS, m_address);
    DDX_Text(dx, IDC_LOGIN_USER, m_user);
    DDX_Text(dx, IDC_LOGIN_PASSWORD, m_password);
    DDX_Text(dx, IDC_LOGIN_PORT, m_port);
}

BOOL CLoginDlg::OnCommand(int id, int code)
{
    if (id == IDC_LOGIN_BUTTON && code == BN_CLICKED) {
        OnLogin();
        return TRUE;
    }
    return FALSE;
}

void CLoginDlg::OnLogin()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}
