#include "protocol/XmlTextLimits.h"

#include <cstring>

namespace {

class XmlShapeScanner {
public:
    XmlShapeScanner(const char* text, size_t n) : end_(text + n), pos_(text) {}

    bool within(unsigned maxElements, unsigned maxDepth)
    {
        while (pos_ < end_) {
            pos_ = static_cast<const char*>(std::memchr(pos_, '<', end_ - pos_));
            if (pos_ == nullptr)
                return true;
            if (!markup())
                return true;  // cut off: nothing after it can be parsed
            if (elements_ > maxElements || maxDepthSeen_ > maxDepth)
                return false;
        }
        return true;
    }

private:
    template <size_t N>
    bool startsWith(const char (&word)[N]) const
    {
        return static_cast<size_t>(end_ - pos_) >= N - 1 && std::memcmp(pos_, word, N - 1) == 0;
    }

    // Moves past the first occurrence of word; false when there is none.
    template <size_t N>
    bool skipPast(const char (&word)[N])
    {
        constexpr size_t n = N - 1;
        for (const char* p = pos_; static_cast<size_t>(end_ - p) >= n; ++p) {
            p = static_cast<const char*>(std::memchr(p, word[0], end_ - p));
            if (p == nullptr || static_cast<size_t>(end_ - p) < n)
                return false;
            if (std::memcmp(p, word, n) == 0) {
                pos_ = p + n;
                return true;
            }
        }
        return false;
    }

    // One construct starting at '<'; false when the text ends inside it.
    bool markup()
    {
        if (startsWith("<!--"))
            return skipPast("-->");
        if (startsWith("<![CDATA["))
            return skipPast("]]>");
        if (startsWith("<!") || startsWith("<?"))
            return skipPast(">");
        if (startsWith("</")) {
            if (depth_ > 0)
                --depth_;
            return skipPast(">");
        }
        return startTag();
    }

    // An element's start tag: counts it, and closes it again when it ends
    // in "/>". A value quoted after '=' may hold '>' and is skipped whole; an
    // unterminated one ends the scan, as it ends the parse.
    bool startTag()
    {
        ++elements_;
        ++depth_;
        if (depth_ > maxDepthSeen_)
            maxDepthSeen_ = depth_;
        char previous = '<';
        bool afterEquals = false;
        for (++pos_; pos_ < end_; ++pos_) {
            const char c = *pos_;
            switch (c) {
            case '>':
                if (previous == '/')
                    --depth_;
                ++pos_;
                return true;
            case '=': afterEquals = true; break;
            case '"':
            case '\'':
                if (afterEquals) {
                    const void* close = std::memchr(pos_ + 1, c, end_ - pos_ - 1);
                    if (close == nullptr)
                        return false;
                    pos_ = static_cast<const char*>(close);
                }
                afterEquals = false;
                break;
            case ' ':
            case '\t':
            case '\r':
            case '\n': break;
            default: afterEquals = false; break;
            }
            previous = c;
        }
        return false;
    }

    const char* end_;
    const char* pos_;
    unsigned elements_ = 0;
    unsigned depth_ = 0;
    unsigned maxDepthSeen_ = 0;
};

// Every element the scan counts, and every level of nesting, starts at a '<'
// of its own, so text with no more '<' than either limit is within both.
bool fewMarkupStarts(const char* text, size_t n, unsigned limit)
{
    // Counted a block at a time: a loop without an exit inside, summing
    // into a byte that the block cannot overflow, is one the compiler turns
    // into wide compares.
    constexpr size_t kBlock = 255;
    size_t starts = 0;
    for (size_t at = 0; at < n; at += kBlock) {
        const size_t length = n - at < kBlock ? n - at : kBlock;
        unsigned char inBlock = 0;
        for (size_t i = 0; i < length; ++i)
            inBlock += text[at + i] == '<';
        starts += inBlock;
        if (starts > limit)
            return false;
    }
    return true;
}

}  // namespace

bool xmlTextWithinLimits(const char* text, size_t n, unsigned maxElements, unsigned maxDepth)
{
    if (text == nullptr)
        return true;
    if (fewMarkupStarts(text, n, maxElements < maxDepth ? maxElements : maxDepth))
        return true;
    return XmlShapeScanner(text, n).within(maxElements, maxDepth);
}
