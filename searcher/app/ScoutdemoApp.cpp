/*
 * Returning FALSE once the modal dialog closes ends the program without a message loop.
 */
#include "searcher/app/ScoutdemoApp.h"

#include "searcher/app/ScoutdemoDlg.h"

BOOL CScoutdemoApp::InitInstance()
{
    CScoutdemoDlg dialog;
    dialog.setStartSearchOnOpen(startSearchOnOpen);
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}
