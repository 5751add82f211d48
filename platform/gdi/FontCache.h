#pragma once

// Fonts shared by every text of the same description. Making a font looks
// its file up through fontconfig and opens a FreeType face on it: too slow
// for each text, and thousands of texts of one size would each hold a face.

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>

#include "platform/gdi/FontText.h"

namespace gdi {

class FontCache {
public:
    static constexpr size_t kDefaultCapacity = 64;

    // Keeps at most `capacity` fonts (at least one); the least recently
    // asked for goes first.
    explicit FontCache(size_t capacity = kDefaultCapacity);
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // The one font of every description with the same FontKey, made at its
    // first request. Null when no font can be made; that is not kept, so a
    // later request tries again. A font stays valid for as long as a caller
    // holds it, also after the cache has let it go.
    std::shared_ptr<Font> Get(const LogFont& description);

    // The fonts held now, and the fonts made since the cache was.
    size_t Size();
    size_t Made();

private:
    struct Entry {
        LogFont key;
        std::shared_ptr<Font> font;
    };

    const size_t capacity_;
    std::mutex lock_;
    std::list<Entry> entries_;  // most recently asked for first
    size_t made_ = 0;
};

}  // namespace gdi
