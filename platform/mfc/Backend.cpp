/*
 * Chooses the backend the dialog layer talks to and supplies the in-memory one. backend() asks the
 * installed pointer first and falls back to a static MemoryBackend, so a caller gets an object
 * even before setBackend. The memory backend answers at once and records what it was asked.
 */
#include "platform/mfc/Backend.h"

#include "platform/mfc/Dialog.h"

namespace {

// A function-local static is built on first use, so backend() also works while other globals are
// still being constructed.
MemoryBackend& defaultBackend()
{
    static MemoryBackend instance;
    return instance;
}

std::unique_ptr<IBackend>& installed()
{
    static std::unique_ptr<IBackend> value;
    return value;
}

}  // namespace

IBackend& backend()
{
    if (installed())
        return *installed();
    return defaultBackend();
}

void setBackend(std::unique_ptr<IBackend> value)
{
    // The backend replaced is destroyed here, and references to it that backend() gave out end
    // with it.
    installed() = std::move(value);
}

MemoryBackend* memoryBackend()
{
    return installed() ? nullptr : &defaultBackend();
}

int MemoryBackend::runModal(CDialog& dialog)
{
    ++modalRuns;
    for (auto& entry : scripts)
        if (entry.first == dialog.getTemplate().id)
            return entry.second(dialog);
    return IDCANCEL;
}

int MemoryBackend::messageBox(CWnd*, const std::string& text, const std::string& caption, UINT)
{
    messages.push_back(Shown{text, caption});
    return IDOK;
}

CRect MemoryBackend::dialogUnitsToPixels(const CDialog&, const CRect& units)
{
    // The conversion of a font 6 pixels wide and 13 high on average: four
    // horizontal units per character width, eight vertical per height.
    auto x = [](int v) { return v * 6 / 4; };
    // Integer division drops the fraction: 7 units across give 42 / 4 = 10 pixels, 14 down give
    // 182 / 8 = 22.
    auto y = [](int v) { return v * 13 / 8; };
    return CRect(x(units.left), y(units.top), x(units.right), y(units.bottom));
}

bool MemoryBackend::shellOpen(const std::string& target)
{
    opened.push_back(target);
    return shellOpenSucceeds;
}

bool MemoryBackend::drawBitmapFile(CWnd&, const std::string& file, const CRect& rect, int)
{
    pictures.push_back(file);
    pictureRects.push_back(rect);
    return true;
}

void MemoryBackend::setModalScript(int templateId, ModalScript script)
{
    for (auto& entry : scripts)
        if (entry.first == templateId) {
            entry.second = std::move(script);
            return;
        }
    scripts.emplace_back(templateId, std::move(script));
}
