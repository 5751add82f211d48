/*
 * Turns a font description into a font file, opens a FreeType face on it, and measures and draws
 * UTF-8 text with that face. Create asks fontconfig for the nearest file, fixes the pixel size and
 * reads the cell's ascent and descent from the sized face. Measure and Draw then walk the text one
 * code point at a time, summing advances in 26.6 fixed point (64 units to a pixel). Both load
 * glyphs into the face's single slot, so the font's lock covers the whole call. Fontconfig
 * matching has a separate lock, shared by all fonts.
 */
#include "platform/gdi/FontText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include <fontconfig/fontconfig.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

namespace gdi {
namespace {

constexpr const char* kFallbackFamily = "DejaVu Sans";
constexpr int kDefaultPixels = 16;  // 12 points at 96 dpi

// One fontconfig configuration for the library, loaded at the first font:
// loading it reads the font caches, which is too slow to do per text.
FcConfig* fontConfig()
{
    // call_once makes threads that arrive during the load wait for it. A null result is kept as
    // well: the load is not tried again, and every later FindFontFile returns false.
    static std::once_flag once;
    static FcConfig* config = nullptr;
    std::call_once(once, [] {
#if defined(__SANITIZE_ADDRESS__)
        // The configuration parser loses a few bytes once per load (inside
        // fontconfig); the leak checker is told that this is not ours.
        __lsan_disable();
#endif
        config = FcInitLoadConfigAndFonts();
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    });
    return config;
}
std::mutex& matchLock()
{
    static std::mutex lock;
    return lock;
}

struct FontFile {
    std::string path;
    int index = 0;
};

// Fills `out` only when it returns true. FcFontMatch answers with the nearest font it knows, so
// the file found may belong to another family than the one asked for.
bool FindFontFile(const LogFont& d, FontFile& out)
{
    FcConfig* config = fontConfig();
    if (config == nullptr)
        return false;
    // The name may fill all 32 bytes with no terminator; the extra byte guarantees one for the
    // string calls below.
    char face[sizeof d.faceName + 1] = {0};
    std::memcpy(face, d.faceName, sizeof d.faceName);
    std::lock_guard<std::mutex> lock(matchLock());
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return false;
    // The families in order of preference: the named face, then ours.
    if (face[0] != '\0')
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFallbackFamily));
    // A weight of 0 or less counts as normal, 400. Fontconfig has its own scale, hence the
    // conversion below: 400 becomes 80 and 700 becomes 200.
    const int weight = d.weight <= 0 ? 400 : std::min(d.weight, 1000);
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, d.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must come before FcFontMatch, which expects a pattern completed with the
    // configuration's rules and the default values.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr)
        return false;
    FcChar8* file = nullptr;
    int index = 0;
    bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr;
    if (found) {
        // The string belongs to `match`, so it is copied before the pattern is destroyed. The
        // index picks the face within a file that holds several.
        out.path = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
            out.index = index;
    }
    FcPatternDestroy(match);
    return found;
}

// The next code point of UTF-8 text; a byte that starts no valid sequence
// stands for itself (Latin-1).
uint32_t NextCodePoint(const std::string& s, size_t& at)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t lead = byte(at);
    // 0xC0 and 0xC1 could only start overlong forms, and leads from 0xF5 lie beyond Unicode, so
    // they count as single bytes. So does a sequence cut off by the end of the string.
    const int extra = lead >= 0xF0 && lead < 0xF5   ? 3
                      : lead >= 0xE0 && lead < 0xF0 ? 2
                      : lead >= 0xC2 && lead < 0xE0 ? 1
                                                    : 0;
    if (extra == 0 || at + static_cast<size_t>(extra) >= s.size()) {
        ++at;
        return lead;
    }
    // The mask keeps the lead's payload bits. For E2 82 AC, extra is 2 and the mask 0x0F, leaving
    // 2; the following bytes make it 0x82 and then 0x20AC, the euro sign.
    uint32_t cp = lead & (0x3Fu >> extra);
    for (int i = 1; i <= extra; ++i) {
        const uint8_t next = byte(at + static_cast<size_t>(i));
        if ((next & 0xC0) != 0x80) {
            ++at;
            return lead;
        }
        cp = cp << 6 | (next & 0x3F);
    }
    at += static_cast<size_t>(extra) + 1;
    return cp;
}

// Rounds 26.6 units up to whole pixels: 224 units are 3.5 pixels, and (224 + 63) >> 6 is 4.
int CeilPixels(FT_Pos value)
{
    return static_cast<int>((value + 63) >> 6);
}

}  // namespace

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // Works on magnitudes in 64 bits, so INT_MIN can be negated and half the divisor rounds away
    // from zero on either side: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5 gives -3. A quotient
    // outside int also answers -1.
    const int64_t n = static_cast<int64_t>(a) * b;
    const int64_t an = n < 0 ? -n : n;
    const int64_t ac = c < 0 ? -static_cast<int64_t>(c) : c;
    int64_t q = (an + ac / 2) / ac;
    if ((n < 0) != (c < 0))
        q = -q;
    if (q > INT_MAX || q < INT_MIN)
        return -1;
    return static_cast<int>(q);
}

LogFont FontKey(const LogFont& d)
{
    // Starts zeroed and has no padding, which lets FontCache compare keys with memcmp. Bytes after
    // the name's terminator are dropped. A field that Font begins to use must be copied here too,
    // or fonts differing only in it would share one cache entry.
    LogFont key;
    key.height = d.height;
    key.weight = d.weight;
    key.italic = d.italic;
    key.underline = d.underline;
    key.strikeOut = d.strikeOut;
    key.quality = d.quality;
    // The face name ends at its first zero or at its 32nd byte.
    for (size_t i = 0; i < sizeof d.faceName && d.faceName[i] != '\0'; ++i)
        key.faceName[i] = d.faceName[i];
    return key;
}

struct Font::Impl {
    std::mutex lock;  // the face's glyph slot is shared by every measure and draw
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    LogFont description;
    int pixels = kDefaultPixels;
    bool mono = false;
    bool emboldenGlyphs = false;
    int ascent = 0;
    int descent = 0;

    // The face goes first: FT_Done_FreeType also frees the faces still open in its library, so the
    // reverse order would free this one twice.
    ~Impl()
    {
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }

    // The em size that gives the description's height: a negative height is
    // the character (em) height, a positive one the whole cell's.
    int EmPixels() const
    {
        // Widened so that negating INT_MIN does not overflow. For a cell height of 16, with 2048
        // units to the em and a cell of 2384 units, the em is (32768 + 1192) / 2384 = 14 pixels. A
        // face without a usable cell takes the height as it is.
        const int64_t h = description.height;
        int64_t em = kDefaultPixels;
        if (h < 0) {
            em = -h;
        } else if (h > 0) {
            const int64_t cell = static_cast<int64_t>(face->ascender) - face->descender;
            em = cell > 0 ? (h * face->units_per_EM + cell / 2) / cell : h;
        }
        return static_cast<int>(std::min<int64_t>(std::max<int64_t>(em, 1), kMaxFontPixels));
    }

    TextExtent Measure(const std::string& text);

    // Leaves the rendered glyph in the face's slot until the next load. Emboldening works on the
    // outline, so it has to happen before rendering.
    bool Load(uint32_t codePoint)
    {
        FT_Int32 flags = FT_LOAD_DEFAULT;
        if (mono)
            flags |= FT_LOAD_TARGET_MONO;
        if (FT_Load_Char(face, codePoint, flags) != 0)
            return false;
        if (emboldenGlyphs)
            FT_GlyphSlot_Embolden(face->glyph);
        return FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0;
    }

    void DrawGlyph(const Canvas& canvas, int left, int top, COLORREF colour)
    {
        const FT_Bitmap& b = face->glyph->bitmap;
        // A glyph without ink, such as a space, has no buffer. With a positive pitch the rows run
        // from top to bottom, as the loop assumes.
        if (b.buffer == nullptr || b.pitch <= 0)
            return;
        for (unsigned row = 0; row < b.rows; ++row) {
            const uint8_t* line = b.buffer + static_cast<size_t>(row) * static_cast<size_t>(b.pitch);
            for (unsigned col = 0; col < b.width; ++col) {
                uint8_t coverage;
                if (b.pixel_mode == FT_PIXEL_MODE_MONO)
                    coverage = (line[col / 8] >> (7 - col % 8) & 1) ? 255 : 0;
                else if (b.pixel_mode == FT_PIXEL_MODE_GRAY)
                    coverage = line[col];
                else
                    return;
                BlendPixel(canvas, left + static_cast<int>(col), top + static_cast<int>(row), colour,
                           coverage);
            }
        }
    }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

std::unique_ptr<Font> Font::Create(const LogFont& description)
{
    FontFile file;
    if (!FindFontFile(description, file))
        return nullptr;
    // An early return below destroys the Impl, which releases whatever was opened so far.
    auto impl = std::make_unique<Impl>();
    impl->description = description;
    if (FT_Init_FreeType(&impl->library) != 0)
        return nullptr;
    if (FT_New_Face(impl->library, file.path.c_str(), file.index, &impl->face) != 0)
        return nullptr;
    // EmPixels reads the face's design units, so the face must be open by now. The metrics read
    // further down are valid only after the size is set.
    impl->pixels = impl->EmPixels();
    if (FT_Set_Pixel_Sizes(impl->face, 0, static_cast<FT_UInt>(impl->pixels)) != 0)
        return nullptr;
    impl->mono = description.quality == NONANTIALIASED_QUALITY;
    // Bold is imitated only when the file found is not bold itself.
    impl->emboldenGlyphs = description.weight >= 600 && (impl->face->style_flags & FT_STYLE_FLAG_BOLD) == 0;
    const FT_Size_Metrics& m = impl->face->size->metrics;
    impl->ascent = CeilPixels(m.ascender);
    // FreeType's descender is negative below the base line; descent is kept as a positive
    // distance.
    impl->descent = CeilPixels(-m.descender);
    return std::unique_ptr<Font>(new Font(std::move(impl)));
}

std::string Font::Family() const
{
    return impl_->face->family_name != nullptr ? impl_->face->family_name : "";
}

int Font::PixelSize() const
{
    return impl_->pixels;
}

// Takes no lock, because Draw calls it with the lock already held. Advances are summed in 26.6 and
// rounded up once at the end, so rounding does not build up per glyph. A character that fails to
// load adds no width.
TextExtent Font::Impl::Measure(const std::string& text)
{
    TextExtent e;
    e.ascent = ascent;
    e.height = ascent + descent;
    int64_t advance = 0;
    for (size_t at = 0; at < text.size();) {
        const uint32_t cp = NextCodePoint(text, at);
        if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) == 0)
            advance += face->glyph->advance.x;
    }
    e.width = static_cast<int>(std::min<int64_t>((advance + 63) >> 6, INT_MAX));
    return e;
}

TextExtent Font::Measure(const std::string& text)
{
    std::lock_guard<std::mutex> lock(impl_->lock);
    return impl_->Measure(text);
}

void Font::Draw(const Canvas& canvas, int x, int y, const std::string& text, COLORREF colour, bool opaque,
                COLORREF background)
{
    std::lock_guard<std::mutex> lock(impl_->lock);
    // Measured before the drawing loop, since measuring overwrites the glyph slot.
    const TextExtent extent = impl_->Measure(text);
    if (opaque) {
        const int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + extent.width, INT_MAX);
        const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + extent.height, INT_MAX);
        FillBox(canvas, x, y, static_cast<int>(right), static_cast<int>(bottom), background);
    }
    const int64_t baseline = static_cast<int64_t>(y) + extent.ascent;
    int64_t pen = static_cast<int64_t>(x) * 64;  // 26.6 pixels
    for (size_t at = 0; at < text.size();) {
        // Glyphs wholly right of the canvas end the text.
        if ((pen >> 6) > canvas.width)
            break;
        const uint32_t cp = NextCodePoint(text, at);
        // `at` has already moved past the character, so one that cannot be loaded is skipped
        // without moving the pen.
        if (!impl_->Load(cp))
            continue;
        const FT_GlyphSlot g = impl_->face->glyph;
        const int64_t left = (pen >> 6) + g->bitmap_left;
        const int64_t top = baseline - g->bitmap_top;
        // Keeps the casts to int, and the column and row additions in DrawGlyph, within range. The
        // pen still advances past a glyph skipped here.
        if (left > -4096 && top > -4096 && top < INT_MAX / 2 && left < INT_MAX / 2)
            impl_->DrawGlyph(canvas, static_cast<int>(left), static_cast<int>(top), colour);
        pen += g->advance.x;
    }
    const LogFont& d = impl_->description;
    if (!d.underline && !d.strikeOut)
        return;
    const FT_Face face = impl_->face;
    // Converts font units to 26.6 pixels. A scaled underline position of -128 is -2 pixels, which
    // puts the bar's top 2 pixels below the base line.
    const FT_Fixed scale = face->size->metrics.y_scale;
    const int thickness = std::max(1, CeilPixels(FT_MulFix(face->underline_thickness, scale)));
    const int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + extent.width, INT_MAX);
    auto bar = [&](int64_t top) {
        if (top < INT_MIN / 2 || top > INT_MAX / 2)
            return;
        FillBox(canvas, x, static_cast<int>(top), static_cast<int>(right), static_cast<int>(top) + thickness,
                colour);
    };
    if (d.underline)
        bar(baseline - (FT_MulFix(face->underline_position, scale) >> 6));
    // With an ascent of 15 the strike-out bar starts 5 pixels above the base line.
    if (d.strikeOut)
        bar(baseline - extent.ascent / 3);
}

}  // namespace gdi
