/*
 * Keeps the images, texts and lines to be drawn over a video picture and paints them on a canvas.
 * The Add methods check the room left and append to one of three lists, Clear empties them by
 * kind, and Paint draws them all. lock_ guards the lists, the pen and the byte count, so callers
 * may change elements while another thread paints.
 */
#include "player/VideoDrawing.h"
#include "player/PlayResult.h"

#include <new>

namespace vidplay {

VideoDrawing::VideoDrawing(gdi::FontCache& fonts) : fonts_(fonts) {}
VideoDrawing::~VideoDrawing() = default;

bool VideoDrawing::Fits(size_t listSize, size_t bytes) const
{
    // Each list has its own element limit, while images and texts share one byte budget. bytes_
    // never exceeds kMaxBytes, so the subtraction cannot go below zero, and a sum that might
    // overflow is avoided. The caller holds lock_.
    return listSize < kMaxElements && bytes <= kMaxBytes - bytes_;
}

void VideoDrawing::TakeOver(VideoDrawing& from)
{
    // Locking the same mutex twice would be undefined, and the clearing below would wipe the
    // elements.
    if (&from == this)
        return;
    // Takes both locks without deadlock even if two objects take over from each other at once.
    // What this object held before is dropped.
    std::scoped_lock lock(lock_, from.lock_);
    pen_ = from.pen_;
    images_ = std::move(from.images_);
    texts_ = std::move(from.texts_);
    lines_ = std::move(from.lines_);
    bytes_ = from.bytes_;
    from.pen_ = gdi::Pen();
    from.images_.clear();
    from.texts_.clear();
    from.lines_.clear();
    from.bytes_ = 0;
}

int VideoDrawing::AddImage(int x, int y, const uint8_t* image, int length)
{
    if (image == nullptr || length <= 0)
        return kBadArgument;
    gdi::Dib dib;
    if (!gdi::ParseDib(image, static_cast<size_t>(length), dib))
        return kBadArgument;
    {
        // An early test that saves copying an image there is no room for. The copy is made without
        // the lock, so a painting need not wait for it, and the room is tested again afterwards.
        std::lock_guard<std::mutex> lock(lock_);
        if (!Fits(images_.size(), static_cast<size_t>(length)))
            return kDrawingFull;
    }
    ImageElement element;
    element.x = x;
    element.y = y;
    try {
        element.bytes.assign(image, image + length);
    } catch (const std::bad_alloc&) {
        return 0;  // nothing kept, as the caller learns from the picture
    }
    // The copy's own rows: the caller's memory is not looked at again.
    gdi::ParseDib(element.bytes.data(), element.bytes.size(), element.dib);
    std::lock_guard<std::mutex> lock(lock_);
    if (!Fits(images_.size(), element.bytes.size()))
        return kDrawingFull;  // another caller thread filled the room meanwhile
    bytes_ += element.bytes.size();
    // dib was parsed from element.bytes, so the element is moved: a moved vector hands on its
    // buffer, while a copy would have another one.
    images_.push_back(std::move(element));
    return 0;
}

int VideoDrawing::AddText(const TextRecord& record)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (!Fits(texts_.size(), record.text.size()))
        return kDrawingFull;
    TextElement element;
    element.record = record;
    bytes_ += record.text.size();
    texts_.push_back(std::move(element));
    return 0;
}

int VideoDrawing::SetPen(int style, int width, uint32_t colour)
{
    std::lock_guard<std::mutex> lock(lock_);
    // Lines do not store a pen. Paint uses the current one, so a change here also restyles the
    // lines and rectangles already added.
    pen_.style = style;
    pen_.width = width;
    pen_.colour = colour;
    return 0;
}

int VideoDrawing::AddLine(int x1, int y1, int x2, int y2)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (!Fits(lines_.size(), 0))
        return kDrawingFull;
    lines_.push_back(LineElement{0, x1, y1, x2, y2});
    return 0;
}

int VideoDrawing::AddRect(int left, int top, int right, int bottom)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (!Fits(lines_.size(), 0))
        return kDrawingFull;
    lines_.push_back(LineElement{1, left, top, right, bottom});
    return 0;
}

int VideoDrawing::Clear(int kind)
{
    // Elements are freed after the lock, so a painting waits no longer than
    // the swap.
    std::vector<ImageElement> images;
    std::vector<TextElement> texts;
    std::vector<LineElement> lines;
    // Must stay declared after the three vectors: locals are destroyed in reverse order, so the
    // lock is released before the elements are freed.
    std::lock_guard<std::mutex> lock(lock_);
    if (kind == kClearAll || kind == kClearImages) {
        // The bytes are given back before the swap, which leaves the list empty. Lines count no
        // bytes, so they need no such step.
        for (const ImageElement& image : images_)
            bytes_ -= image.bytes.size();
        images.swap(images_);
    }
    if (kind == kClearAll || kind == kClearTexts) {
        for (const TextElement& text : texts_)
            bytes_ -= text.record.text.size();
        texts.swap(texts_);
    }
    if (kind == kClearAll || kind == kClearLines)
        lines.swap(lines_);
    return 0;
}

size_t VideoDrawing::ImageCount()
{
    std::lock_guard<std::mutex> lock(lock_);
    return images_.size();
}

size_t VideoDrawing::TextCount()
{
    std::lock_guard<std::mutex> lock(lock_);
    return texts_.size();
}

size_t VideoDrawing::LineCount()
{
    std::lock_guard<std::mutex> lock(lock_);
    return lines_.size();
}

gdi::Pen VideoDrawing::CurrentPen()
{
    std::lock_guard<std::mutex> lock(lock_);
    return pen_;
}

void VideoDrawing::Paint(const gdi::Canvas& canvas)
{
    std::lock_guard<std::mutex> lock(lock_);
    // The order sets what covers what: texts go over images, and lines over both.
    for (const ImageElement& image : images_)
        gdi::BlitDib(canvas, image.x, image.y, image.dib);
    for (TextElement& text : texts_)
        PaintText(canvas, text);
    for (const LineElement& line : lines_)
        PaintLine(canvas, line);
}

void VideoDrawing::PaintText(const gdi::Canvas& canvas, TextElement& text)
{
    if (!text.fontTried) {
        // Taken once: the size in points becomes a character height in
        // pixels at the surface's resolution.
        text.fontTried = true;
        // Works on a copy, so the record keeps its size in points. At 96 pixels per inch, 12
        // points would give 12 * 96 / 72 = 16, negated to mean character height. fontTried is
        // already set, so a failed font is not asked for again at every picture.
        gdi::LogFont font = text.record.font;
        font.height = -gdi::MulDiv(font.height, gdi::kLogPixelsY, 72);
        text.font = fonts_.Get(font);
    }
    // No font could be made (the system has no scalable font at all): the
    // text is not drawn. Our drawing surface has no current font of its own
    // that could stand in, as a device context has.
    if (!text.font)
        return;
    const bool opaque = text.record.backColour != kTransparent;
    text.font->Draw(canvas, text.record.x, text.record.y, text.record.text, text.record.textColour, opaque,
                    text.record.backColour);
}

void VideoDrawing::PaintLine(const gdi::Canvas& canvas, const LineElement& line)
{
    if (line.kind == 0) {
        gdi::DrawLine(canvas, pen_, line.x1, line.y1, line.x2, line.y2);
        return;
    }
    // Four sides, each starting where the last one ended, with no filling. AddRect(10, 20, 50, 40)
    // runs from (10,20) to (10,40), (50,40), (50,20) and back to (10,20).
    gdi::DrawLine(canvas, pen_, line.x1, line.y1, line.x1, line.y2);
    gdi::DrawLine(canvas, pen_, line.x1, line.y2, line.x2, line.y2);
    gdi::DrawLine(canvas, pen_, line.x2, line.y2, line.x2, line.y1);
    gdi::DrawLine(canvas, pen_, line.x2, line.y1, line.x1, line.y1);
}

}  // namespace vidplay
