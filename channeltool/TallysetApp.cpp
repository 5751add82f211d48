/*
 * Parses the command line before building the dialog that takes its values; returning FALSE starts
 * no message loop.
 */
#include "channeltool/TallysetApp.h"

#include "channeltool/TallysetDlg.h"
#include "channeltool/ToolSettings.h"

BOOL CTallysetApp::InitInstance()
{
    ParseToolCommandLine(m_commandLine, m_values);
    CTallysetDlg dialog(m_values, LoadToolSettings(ToolSettingsPath()));
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}
