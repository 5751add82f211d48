#include "platform/mfc/wx/WxBackend.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
// After msgdlg.h, which declares its base class.
#include <wx/generic/msgdlgg.h>

#include "platform/mfc/Backend.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/Messages.h"
#include "platform/mfc/ScreenTrace.h"
#include "platform/mfc/Shell.h"
#include "platform/mfc/wx/WxPeers.h"

namespace {

using namespace wxpeer;

class WxBackend : public IBackend {
public:
    void dialogCreated(CDialog& dialog) override;
    void dialogDestroying(CDialog& dialog) override;
    int runModal(CDialog& dialog) override;
    void endModal(CDialog& dialog, int code) override;
    int messageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type) override;
    void wakeGui() override
    {
        if (wxTheApp != nullptr)
            wxTheApp->CallAfter([] { pumpMessages(); });
    }
    CRect dialogUnitsToPixels(const CDialog& dialog, const CRect& units) override;
    bool shellOpen(const std::string& target) override { return spawnOpener(target); }
    bool drawBitmapFile(CWnd& window, const std::string& file, const CRect& rect, int mode) override;
    int tabStripHeight(const CTabCtrl& tab) override
    {
        auto* peer = dynamic_cast<TabPeer*>(tab.getPeer());
        return peer != nullptr ? peer->stripHeight() : IBackend::tabStripHeight(tab);
    }

    // The program was asked to close: from here on every box and modal
    // dialog ends, innermost first (see runWxApplication).
    void requestClose();

private:
    // One modal dialog running, and whether closing cancelled it already.
    struct Modal {
        CDialog* dialog;
        bool cancelled;
    };

    // Queues the next closing step, at most one at a time; it runs in
    // whichever loop turns next.
    void queueCloseStep();
    // Ends the innermost message box, or else cancels the innermost modal
    // dialog; the end of either queues the next step.
    void closeStep();

    // With the screen trace on: where every control of every dialog on the
    // screen is, in screen pixels, so that a test can point at them.
    void traceLayout(int shownTemplateId);

    wxFont fontOf(const DialogTemplate& t) const;
    wxWindow* parentWindow(CWnd* parent) const;
    void createPeer(CWnd& control, wxWindow* parent);

    std::vector<Modal> modalStack;
    // The message boxes on the screen, innermost last.
    std::vector<wxDialog*> openBoxes;
    // Every dialog with peers (top level ones and pages), for the trace.
    std::vector<CDialog*> created;
    // Message boxes shown so far, and the number of the one on the screen
    // (0: none), for the trace.
    int messageBoxes = 0;
    int openMessageBox = 0;
    bool closing = false;
    bool closeStepQueued = false;
    // The device context of the paint being handled, null between paints.
    wxDC* paintDC = nullptr;
    // Pictures scaled for their rectangles, by file and size.
    std::map<std::string, wxBitmap> bitmaps;
};

wxFont WxBackend::fontOf(const DialogTemplate& t) const
{
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (t.fontPoints > 0)
        font.SetPointSize(t.fontPoints);
    return font;
}

CRect WxBackend::dialogUnitsToPixels(const CDialog& dialog, const CRect& units)
{
    // The toolkit's dialog-unit base: the average width of the 52 ASCII
    // letters and the character height of the dialog's font.
    wxMemoryDC dc;
    dc.SetFont(fontOf(dialog.getTemplate()));
    wxCoord width = 0, height = 0;
    dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &width, &height);
    int baseX = (width / 26 + 1) / 2;
    int baseY = height;
    auto x = [&](int v) { return v * baseX / 4; };
    auto y = [&](int v) { return v * baseY / 8; };
    return CRect(x(units.left), y(units.top), x(units.right), y(units.bottom));
}

wxWindow* WxBackend::parentWindow(CWnd* parent) const
{
    if (parent == nullptr || parent->getPeer() == nullptr)
        return nullptr;
    return static_cast<Peer*>(parent->getPeer())->getWindow();
}

void WxBackend::createPeer(CWnd& control, wxWindow* parent)
{
    wxRect where = toRect(control.GetWindowRect());
    wxString label = toWx(control.GetWindowText());
    switch (control.getKind()) {
    case ControlKind::Static:
        control.setPeer(std::make_unique<Peer>(
            control, new wxStaticText(parent, wxID_ANY, label, where.GetPosition(), where.GetSize())));
        break;
    case ControlKind::Edit: {
        long style = (control.getStyle() & StylePassword) ? wxTE_PASSWORD : 0;
        auto* edit = new wxTextCtrl(parent, wxID_ANY, label, where.GetPosition(), where.GetSize(), style);
        control.setPeer(std::make_unique<EditPeer>(control, edit));
        break;
    }
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
        control.setPeer(std::make_unique<ButtonPeer>(
            control, new wxButton(parent, wxID_ANY, label, where.GetPosition(), where.GetSize())));
        break;
    case ControlKind::RadioButton: {
        long style = (control.getStyle() & StyleGroup) ? wxRB_GROUP : 0;
        control.setPeer(std::make_unique<ButtonPeer>(
            control,
            new wxRadioButton(parent, wxID_ANY, label, where.GetPosition(), where.GetSize(), style)));
        break;
    }
    case ControlKind::Icon:
        control.setPeer(std::make_unique<IconPeer>(
            control, new wxStaticBitmap(parent, wxID_ANY, wxBitmap(), where.GetPosition(), where.GetSize())));
        break;
    case ControlKind::GroupBox:
        control.setPeer(std::make_unique<Peer>(
            control, new wxStaticBox(parent, wxID_ANY, label, where.GetPosition(), where.GetSize())));
        break;
    case ControlKind::ListView: {
        long single = (control.getStyle() & StyleSingleSelection) ? wxLC_SINGLE_SEL : 0;
        auto* list = new wxListCtrl(parent, wxID_ANY, where.GetPosition(), where.GetSize(),
                                    wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxBORDER_SUNKEN | single);
        control.setPeer(std::make_unique<ListPeer>(control, list));
        break;
    }
    case ControlKind::ComboBox: {
        auto* choice = new wxChoice(parent, wxID_ANY, where.GetPosition(), wxSize(where.GetWidth(), -1));
        control.setPeer(std::make_unique<ComboPeer>(control, choice));
        break;
    }
    case ControlKind::TabControl: {
        auto* panel = new wxPanel(parent, wxID_ANY, where.GetPosition(), where.GetSize(), wxBORDER_SIMPLE);
        control.setPeer(std::make_unique<TabPeer>(control, panel));
        break;
    }
    }
    static_cast<Peer*>(control.getPeer())->refreshAll();
}

void WxBackend::dialogCreated(CDialog& dialog)
{
    const DialogTemplate& t = dialog.getTemplate();
    wxWindow* parent = parentWindow(dialog.GetParent());
    CRect size = dialog.GetWindowRect();
    wxWindow* window = nullptr;
    if (t.child && parent != nullptr) {
        window = new wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxSize(size.Width(), size.Height()));
    } else {
        auto* top = new wxDialog(parent, wxID_ANY, toWx(dialog.GetWindowText()), wxDefaultPosition,
                                 wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
        top->SetClientSize(size.Width(), size.Height());
        window = top;
    }
    window->SetFont(fontOf(t));
    auto peer = std::make_unique<DialogPeer>(dialog, window);
    if (!t.child || parent == nullptr) {
        window->Bind(wxEVT_CLOSE_WINDOW, peer->live([&dialog](wxCloseEvent&) { dialog.OnCancel(); }));
        // The platform's dialog keys: Escape is the Cancel command and Enter
        // the OK command, whether or not the dialog has such buttons (the
        // toolkit would look for buttons with its own ids, which ours lack).
        // Enter on a button presses that button, as the toolkit does.
        window->Bind(wxEVT_CHAR_HOOK, peer->live([&dialog](wxKeyEvent& event) {
            const int key = event.GetKeyCode();
            const bool plain = !event.HasAnyModifiers();
            if (plain && key == WXK_ESCAPE) {
                dialog.dispatchCommand(IDCANCEL, BN_CLICKED);
                return;
            }
            const bool enter = key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
            if (plain && enter && dynamic_cast<wxButton*>(wxWindow::FindFocus()) == nullptr) {
                dialog.dispatchCommand(IDOK, BN_CLICKED);
                return;
            }
            event.Skip();
        }));
    }
    // Every paint lets the dialog draw its pictures.
    window->Bind(wxEVT_PAINT, peer->live([this, &dialog, window](wxPaintEvent&) {
        wxPaintDC dc(window);
        paintDC = &dc;
        dialog.dispatchPaint();
        paintDC = nullptr;
    }));
    dialog.setPeer(std::move(peer));
    for (CWnd* control : dialog.controls())
        createPeer(*control, window);
    created.push_back(&dialog);
}

void WxBackend::dialogDestroying(CDialog& dialog)
{
    created.erase(std::remove(created.begin(), created.end(), &dialog), created.end());
    for (CWnd* control : dialog.controls())
        control->setPeer(nullptr);  // the wx children go with the dialog's window
    dialog.setPeer(nullptr);
}

bool WxBackend::drawBitmapFile(CWnd& window, const std::string& file, const CRect& rect, int mode)
{
    wxWindow* target =
        window.getPeer() == nullptr ? nullptr : static_cast<Peer*>(window.getPeer())->getWindow();
    if (target == nullptr || !wxFileExists(toWx(file)))
        return false;
    if (paintDC == nullptr) {
        // Outside a paint: the next paint draws it.
        target->Refresh();
        return true;
    }
    const bool stretch = mode == 1 && rect.Width() > 0 && rect.Height() > 0;
    const std::string key =
        file +
        (stretch ? "@" + std::to_string(rect.Width()) + "x" + std::to_string(rect.Height()) : std::string());
    auto found = bitmaps.find(key);
    if (found == bitmaps.end()) {
        wxImage image;
        if (!image.LoadFile(toWx(file)))
            return false;
        if (stretch)
            image.Rescale(rect.Width(), rect.Height(), wxIMAGE_QUALITY_HIGH);
        found = bitmaps.emplace(key, wxBitmap(image)).first;
    }
    paintDC->DrawBitmap(found->second, rect.left, rect.top);
    return true;
}

int WxBackend::runModal(CDialog& dialog)
{
    auto* peer = static_cast<Peer*>(dialog.getPeer());
    auto* top = dynamic_cast<wxDialog*>(peer->getWindow());
    if (top == nullptr)
        return -1;
    // Over a parent on the screen, or in the middle of the screen when the
    // parent is not shown yet (a dialog asked for while its owner starts).
    if (top->GetParent() != nullptr && top->GetParent()->IsShown())
        top->CentreOnParent();
    else
        top->CentreOnScreen();
    modalStack.push_back(Modal{&dialog, false});
    // A dialog started while the program closes ends in its own loop.
    if (closing)
        queueCloseStep();
    if (screenTraceOn()) {
        // Runs in the modal loop, once the window is on the screen.
        const int shown = dialog.getTemplate().id;
        wxTheApp->CallAfter([this, shown] { traceLayout(shown); });
    }
    top->ShowModal();
    modalStack.pop_back();
    if (closing)
        queueCloseStep();
    return dialog.getModalResult();
}

void WxBackend::endModal(CDialog& dialog, int code)
{
    auto* peer = static_cast<Peer*>(dialog.getPeer());
    if (auto* top = peer == nullptr ? nullptr : dynamic_cast<wxDialog*>(peer->getWindow()))
        if (top->IsModal())
            top->EndModal(code);
}

int WxBackend::messageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT)
{
    // A program told to close answers its remaining questions unseen, so that
    // closing cannot stop at a message box.
    if (closing)
        return IDOK;
    wxWindow* parent = owner == nullptr ? nullptr : parentWindow(owner);
    // A box asked for while its owner starts goes in the middle of the
    // screen, not over the owner's hidden window.
    wxWindow* ownerTop = parent == nullptr ? nullptr : wxGetTopLevelParent(parent);
    if (ownerTop == nullptr || !ownerTop->IsShown())
        parent = nullptr;
    screenTrace("message %s", text.c_str());
    const int box = ++messageBoxes;
    if (screenTraceOn()) {
        // Runs in the box's own loop, once its window was sent to the screen;
        // a test answers the box only then.
        wxTheApp->CallAfter([this, box] {
            if (openMessageBox == box)
                screenTrace("message shown");
        });
    }
    const int outer = openMessageBox;
    openMessageBox = box;
    // The toolkit's own box of this platform runs a loop that nothing but
    // its button ends; this one is a dialog of the toolkit, which a close
    // request can end.
    wxGenericMessageDialog shown(parent, toWx(text), toWx(caption), wxOK | wxCENTRE);
    openBoxes.push_back(&shown);
    shown.ShowModal();
    openBoxes.pop_back();
    openMessageBox = outer;
    screenTrace("message closed");
    if (closing)
        queueCloseStep();
    return IDOK;
}

void WxBackend::traceLayout(int shownTemplateId)
{
    for (CDialog* dialog : created) {
        const int templateId = dialog->getTemplate().id;
        if (auto* peer = static_cast<Peer*>(dialog->getPeer()))
            if (auto* top = dynamic_cast<wxDialog*>(peer->getWindow())) {
                wxRect r = top->GetScreenRect();
                screenTrace("dialog %d %d %d %d %d", templateId, r.x, r.y, r.width, r.height);
            }
        for (CWnd* control : dialog->controls()) {
            auto* peer = static_cast<Peer*>(control->getPeer());
            if (peer == nullptr || peer->getWindow() == nullptr)
                continue;
            wxRect r = peer->getWindow()->GetScreenRect();
            screenTrace("control %d %d %d %d %d %d", templateId, control->GetDlgCtrlID(), r.x, r.y, r.width,
                        r.height);
            if (auto* tabs = dynamic_cast<TabPeer*>(peer))
                for (size_t i = 0; i < tabs->items().size(); ++i) {
                    wxRect item = tabs->items()[i]->GetScreenRect();
                    screenTrace("tab %d %d %zu %d %d %d %d", templateId, control->GetDlgCtrlID(), i, item.x,
                                item.y, item.width, item.height);
                }
            if (auto* list = dynamic_cast<ListPeer*>(peer))
                list->traceRows();
        }
    }
    screenTrace("shown %d", shownTemplateId);
}

void WxBackend::requestClose()
{
    closing = true;
    queueCloseStep();
}

void WxBackend::queueCloseStep()
{
    if (closeStepQueued || wxTheApp == nullptr)
        return;
    closeStepQueued = true;
    wxTheApp->CallAfter([this] {
        closeStepQueued = false;
        closeStep();
    });
}

void WxBackend::closeStep()
{
    // A box or dialog that its user ended in the same turn is not modal any
    // more: its return queues the next step.
    if (!openBoxes.empty()) {
        wxDialog* box = openBoxes.back();
        if (box->IsModal())
            box->EndModal(wxID_OK);
        return;
    }
    if (modalStack.empty() || modalStack.back().cancelled)
        return;
    modalStack.back().cancelled = true;
    modalStack.back().dialog->OnCancel();
}

// Reads the program's close requests in whichever loop runs.
class CloseRequestWatch : public wxEventLoopSourceHandler {
public:
    CloseRequestWatch(WxBackend& backend, int fd) : backend(backend), fd(fd) {}
    ~CloseRequestWatch() override { delete source; }

    // False when the toolkit cannot watch the descriptor.
    bool start()
    {
        source = wxEventLoopBase::AddSourceForFD(fd, this, wxEVENT_SOURCE_INPUT);
        return source != nullptr;
    }

    void OnReadWaiting() override
    {
        char requests[64];
        const ssize_t got = read(fd, requests, sizeof requests);
        if (got > 0) {
            backend.requestClose();
            return;
        }
        // The writing end is gone (or the descriptor is unusable): no
        // request can come any more, and a watch left on it would fire for
        // ever.
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            stop();
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override { stop(); }

private:
    void stop()
    {
        delete source;
        source = nullptr;
    }

    WxBackend& backend;
    int fd;
    wxEventLoopSource* source = nullptr;
};

// The toolkit's application object; the layer's application runs from
// runWxApplication, not from the toolkit's main loop.
class LayerApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

namespace {

// The program's file name, for messages.
const char* programName(int argc, char** argv)
{
    if (argc < 1 || argv[0] == nullptr)
        return "program";
    const char* slash = std::strrchr(argv[0], '/');
    return slash != nullptr ? slash + 1 : argv[0];
}

}  // namespace

int runWxApplication(CWinApp& app, int argc, char** argv, int closeRequests)
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
        std::fprintf(stderr,
                     "%s: no graphical display (DISPLAY and WAYLAND_DISPLAY are not set). "
                     "Start it on a desktop, or under xvfb-run.\n",
                     programName(argc, argv));
        return 2;
    }
    wxApp::SetInstance(new LayerApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "%s: cannot open the display \"%s\".\n", programName(argc, argv),
                     display != nullptr ? display : "");
        return 2;
    }
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
    auto* owned = new WxBackend();
    setBackend(std::unique_ptr<IBackend>(owned));
    setGuiThread();
    {
        std::unique_ptr<CloseRequestWatch> watch;
        if (closeRequests >= 0) {
            watch = std::make_unique<CloseRequestWatch>(*owned, closeRequests);
            if (!watch->start())
                std::fprintf(stderr,
                             "%s: the close requests cannot be watched; it closes only from its window.\n",
                             programName(argc, argv));
        }
        app.InitInstance();
    }
    pumpMessages();
    setBackend(nullptr);
    wxEntryCleanup();
    return 0;
}
