#pragma once

#include <cstddef>
#include <cstring>
#include <string>

// Appends printed XML to a string a block at a time (far fewer string
// appends than one per piece), in exactly TinyXML's printed form: tab
// indentation, "\n" line ends, " />" for an element without children, an
// attribute value in single quotes when it holds a double quote, and
// TinyXML's own escaping for any text that needs it. Shared by the node
// printer and the mapping engine's direct text writer, so that both give the
// same bytes. The text reaches the string when the object is flushed or
// destroyed.
class XmlTextOut {
public:
    explicit XmlTextOut(std::string& out) : out_(out) {}
    ~XmlTextOut() { flush(); }
    XmlTextOut(const XmlTextOut&) = delete;
    XmlTextOut& operator=(const XmlTextOut&) = delete;

    void put(char c)
    {
        if (used_ == sizeof block_)
            flush();
        block_[used_++] = c;
    }
    void put(const char* text, size_t n)
    {
        if (n > sizeof block_ - used_) {
            flush();
            if (n > sizeof block_) {
                out_.append(text, n);
                return;
            }
        }
        std::memcpy(block_ + used_, text, n);
        used_ += n;
    }
    void put(const std::string& text) { put(text.data(), text.size()); }
    void put(const char* text) { put(text, std::strlen(text)); }
    void tabs(unsigned depth)
    {
        for (unsigned i = 0; i < depth; ++i)
            put('\t');
    }
    // " name=\"value\"", both escaped where they need it.
    void attribute(const char* name, size_t nameLength, const char* value, size_t valueLength);
    // As above for a name known to need no escaping, and its length; also
    // the value when valuePlain says so.
    void plainNamedAttribute(const char* name, size_t nameLength, const char* value, size_t valueLength,
                             bool valuePlain = false)
    {
        if (!putPlainAttribute(name, nameLength, value, valueLength, valuePlain))
            attribute(name, nameLength, value, valueLength);
    }
    void attribute(const char* name, const char* value)
    {
        attribute(name, std::strlen(name), value, std::strlen(value));
    }
    void attribute(const std::string& name, const std::string& value)
    {
        attribute(name.data(), name.size(), value.data(), value.size());
    }
    // Tabs, "<" and the name; attributes follow, then one of the two ends.
    void openElement(const char* name, unsigned depth)
    {
        tabs(depth);
        put('<');
        put(name);
    }
    void endEmptyElement() { put(" />\n", 4); }
    void endStartTag() { put(">\n", 2); }
    void closeElement(const char* name, unsigned depth)
    {
        tabs(depth);
        put("</", 2);
        put(name);
        put(">\n", 2);
    }
    void flush()
    {
        out_.append(block_, used_);
        used_ = 0;
    }

private:
    void putEscaped(const char* raw, size_t n);
    // The usual attribute in one piece: plain value, room in the block.
    // False, nothing written, otherwise; the name is known to be plain.
    bool putPlainAttribute(const char* name, size_t nameLength, const char* value, size_t valueLength,
                           bool valuePlain = false)
    {
        const size_t whole = nameLength + valueLength + 4;
        if (whole > sizeof block_ - used_ || !(valuePlain || allPlain(value, valueLength)))
            return false;
        char* at = block_ + used_;
        *at++ = ' ';
        copyShort(at, name, nameLength);
        at += nameLength;
        *at++ = '=';
        *at++ = '"';
        copyShort(at, value, valueLength);
        at[valueLength] = '"';
        used_ += whole;
        return true;
    }
    // Whether raw needs no escaping.
    static bool allPlain(const char* raw, size_t n);
    // memcpy for the short names and values of attributes, without a call:
    // two overlapping fixed-size copies for up to 16 bytes, each read within
    // from.
    static void copyShort(char* to, const char* from, size_t n)
    {
        if (n >= 8 && n <= 16) {
            std::memcpy(to, from, 8);
            std::memcpy(to + n - 8, from + n - 8, 8);
        } else if (n >= 4 && n < 8) {
            std::memcpy(to, from, 4);
            std::memcpy(to + n - 4, from + n - 4, 4);
        } else if (n < 4) {
            for (size_t i = 0; i < n; ++i)
                to[i] = from[i];
        } else {
            std::memcpy(to, from, n);
        }
    }

    std::string& out_;
    size_t used_ = 0;
    char block_[4096];
};
