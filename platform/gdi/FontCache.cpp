#include "platform/gdi/FontCache.h"

#include <algorithm>
#include <cstring>

namespace gdi {

FontCache::FontCache(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

std::shared_ptr<Font> FontCache::Get(const LogFont& description)
{
    const LogFont key = FontKey(description);
    std::lock_guard<std::mutex> lock(lock_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        // Keys are made field by field on zeroed descriptions: equal bytes
        // are equal keys.
        if (std::memcmp(&it->key, &key, sizeof key) != 0)
            continue;
        entries_.splice(entries_.begin(), entries_, it);
        return entries_.front().font;
    }
    // Made under the lock: two texts of one new size asking at once get the
    // same font, not one each. Only the first painting of a size waits.
    std::shared_ptr<Font> font = Font::Create(key);
    if (!font)
        return nullptr;
    ++made_;
    entries_.push_front(Entry{key, font});
    if (entries_.size() > capacity_)
        entries_.pop_back();
    return font;
}

size_t FontCache::Size()
{
    std::lock_guard<std::mutex> lock(lock_);
    return entries_.size();
}

size_t FontCache::Made()
{
    std::lock_guard<std::mutex> lock(lock_);
    return made_;
}

}  // namespace gdi
