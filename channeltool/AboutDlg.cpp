/*
 * Gives the about box built from its template the program icon, once CDialog::OnInitDialog has
 * run.
 */
#include "channeltool/AboutDlg.h"

#include "channeltool/ProgramIcon.h"
#include "channeltool/Resource.h"

CAboutDlg::CAboutDlg(CWnd* parentWnd) : CDialog(aboutTemplate(), parentWnd) {}

CAboutDlg::~CAboutDlg()
{
    DestroyWindow();
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetIcon(ProgramIcon(), TRUE);
    return TRUE;
}
