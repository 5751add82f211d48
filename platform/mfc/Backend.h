#pragma once

// Where the dialog layer's windows appear. The screen backend draws them with
// a toolkit; the default, in-memory backend keeps only the model, shows no
// window and records what a user would have seen, for tests.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/Afx.h"

class CDialog;
class CTabCtrl;
class CWnd;

class IBackend {
public:
    virtual ~IBackend() {}
    // A dialog's controls exist in the model: make its peers.
    virtual void dialogCreated(CDialog& dialog) = 0;
    // The dialog is about to be destroyed: drop its peers.
    virtual void dialogDestroying(CDialog& dialog) = 0;
    // Runs the modal loop of a created dialog until EndDialog; returns its
    // code.
    virtual int runModal(CDialog& dialog) = 0;
    // EndDialog was called on a modal dialog.
    virtual void endModal(CDialog& dialog, int code) = 0;
    virtual int messageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type) = 0;
    // A message waits in the GUI queue: get the GUI thread to pump it. Called
    // from any thread.
    virtual void wakeGui() = 0;
    // Converts dialog units of dialog's template into pixels.
    virtual CRect dialogUnitsToPixels(const CDialog& dialog, const CRect& units) = 0;
    // Opens a document or URL with the desktop's handler; true when the
    // handler was started.
    virtual bool shellOpen(const std::string& target) = 0;
    // Draws the picture in file onto window at rect (pixels): stretched to
    // the rectangle with mode 1, at its own size from the top-left corner
    // otherwise. Called from the window's OnPaint, on every paint. A file
    // that cannot be loaded shows nothing; false then.
    virtual bool drawBitmapFile(CWnd& window, const std::string& file, const CRect& rect, int mode) = 0;
    // Height in pixels of a tab control's strip of items, above the area its
    // pages are shown in. The default is a strip of 20 pixels.
    virtual int tabStripHeight(const CTabCtrl&) { return 20; }
};

// The backend in use; the in-memory one until setBackend.
IBackend& backend();
// Installs a backend (before any window exists); null restores the in-memory
// one.
void setBackend(std::unique_ptr<IBackend> value);

// The in-memory backend. Modal dialogs run the script given for their
// template id (which may set texts, click buttons and end the dialog) and
// return its code; without a script they end with IDCANCEL. Message boxes
// are recorded and answer IDOK.
class MemoryBackend : public IBackend {
public:
    struct Shown {
        std::string text;
        std::string caption;
    };
    typedef std::function<int(CDialog&)> ModalScript;

    void dialogCreated(CDialog&) override {}
    void dialogDestroying(CDialog&) override {}
    int runModal(CDialog& dialog) override;
    void endModal(CDialog&, int) override {}
    int messageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type) override;
    void wakeGui() override {}
    CRect dialogUnitsToPixels(const CDialog& dialog, const CRect& units) override;
    bool shellOpen(const std::string& target) override;
    bool drawBitmapFile(CWnd& window, const std::string& file, const CRect& rect, int mode) override;

    void setModalScript(int templateId, ModalScript script);
    std::vector<Shown> messages;
    std::vector<std::string> opened;
    // What shellOpen answers (a desktop without a browser: false).
    bool shellOpenSucceeds = true;
    std::vector<std::string> pictures;
    std::vector<CRect> pictureRects;
    int modalRuns = 0;

private:
    std::vector<std::pair<int, ModalScript>> scripts;
};

// The in-memory backend installed by default (owned by the layer), or null
// when another one is in use.
MemoryBackend* memoryBackend();
