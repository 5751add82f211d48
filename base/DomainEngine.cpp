// The one walker behind every described data class: writes and reads a data
// object, field by field, from its class's table.

#include "base/DomainEngine.h"

#include <tinyxml.h>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Base64.h"
#include "base/ConsoleSink.h"
#include "base/Logger.h"
#include "base/XmlTextOut.h"
#include "base/XmlValue.h"

namespace dom {
namespace {

// ---- small helpers ------------------------------------------------------------

void emit(const ClassDesc& d, const std::string& text)
{
    // The text is passed as an argument of "%s", not as the format itself, so a percent sign in a
    // class or element name is printed as it stands. A class on the debug channel sends its lines
    // there and nothing to the console sink.
    if (d.opts.debugChannel) {
        debugPrint(3, "%s", text.c_str());
        return;
    }
    consoleWrite(text);
}

// The hook runs in the middle of the walk, so it sees the order of these calls; the tree path and
// the text path have to make them at the same points. For ListWrite index is the number of items,
// for ListItemRead the item's position among those being read, for FieldRead the field's place in
// the table.
void step(const ClassDesc& d, Step s, const BaseDomain* o = nullptr, std::size_t index = 0)
{
    if (d.opts.consoleHookFn)
        d.opts.consoleHookFn(s, o, index);
}

Msg messageForm(const ClassDesc& d, const FieldDesc& f)
{
    // The field's own form wins unless it is Inherit, in which case the class's form counts. Both
    // may be Inherit, so the result still has to be turned into a real form before it is returned.
    Msg m = f.opts.msgForm == Msg::Inherit ? d.opts.msgForm : f.opts.msgForm;
    // A field's own Msg::None keeps even a strict read silent.
    if (f.opts.msgForm == Msg::None)
        return Msg::None;
    // A strict field makes the read fail when it is missing, so a class that is silent, or that
    // chose nothing, does not hush it. For example, a strict field with Inherit in a class with
    // None gives Class, while the same field under Read::Keep gives None.
    if (f.opts.read == Read::Strict && (m == Msg::None || m == Msg::Inherit))
        return Msg::Class;
    return m == Msg::Inherit ? Msg::None : m;
}

void reportMissing(const ClassDesc& d, const FieldDesc& f)
{
    Msg m = messageForm(d, f);
    if (m == Msg::None)
        return;
    // msgText changes the name in the message alone; the lookup still goes by f.xml. For a field
    // "Size" in a class "Disk" the Property form reads "getProperty get Size failed" and the class
    // form "DiskXml::parseDomainXmlNode get Size failed".
    const char* name = f.opts.msgText ? f.opts.msgText : f.xml;
    if (m == Msg::Property) {
        emit(d, std::string("getProperty get ") + name + " failed \n");
        return;
    }
    emit(d, std::string(d.className) + "Xml::parseDomainXmlNode get " + name + " failed \n");
}

// "PrivilegeList" -> "NODE_PRIVILEGE_LIST", "OSDInfoList" -> "NODE_OSD_INFO_LIST".
std::string nodeConstant(const char* wrapper)
{
    std::string word(wrapper);
    // The name must be longer than the suffix, so that a wrapper called just "List" keeps a word
    // and gives "NODE_LIST_LIST".
    if (word.size() > 4 && word.compare(word.size() - 4, 4, "List") == 0)
        word.resize(word.size() - 4);
    std::string out = "NODE_";
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        bool upper = c >= 'A' && c <= 'Z';
        if (i > 0 && upper) {
            char p = word[i - 1];
            bool prevLower = (p >= 'a' && p <= 'z') || (p >= '0' && p <= '9');
            bool prevUpper = p >= 'A' && p <= 'Z';
            bool nextLower = i + 1 < word.size() && word[i + 1] >= 'a' && word[i + 1] <= 'z';
            if (prevLower || (prevUpper && nextLower))
                out += '_';
        }
        out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    return out + "_LIST";
}

// The element name of the items of a list of d.
const char* itemElement(const ClassDesc& d)
{
    return d.opts.listItemName ? d.opts.listItemName : d.className;
}

// The value an Int field stores: its .filter() rule applied.
int filteredInt(const FieldDesc& f, int value)
{
    return f.opts.filterFn ? f.opts.filterFn(value) : value;
}

const TiXmlElement* childNamed(const TiXmlElement& e, const char* name)
{
    return e.FirstChildElement(name);
}

// Sets the attributes of one element. While every name the element has and
// will get is known to differ from the others, a new attribute is appended
// without searching the ones before it; otherwise SetAttribute gives a name
// written again its new value in its old place.
struct AttributeWriter {
    TiXmlElement& element;
    // The writer is passed by reference through the base classes, so whoever clears this flag
    // clears it for the fields still to come as well. It must be cleared before a name that may
    // already be present is set; otherwise the element would end up with two attributes of that
    // name.
    bool append;

    void set(const char* name, const char* value)
    {
        if (append) {
            appendNewXmlAttribute(element, name, value);
            return;
        }
        element.SetAttribute(name, value);
    }
};

void setText(AttributeWriter& w, const char* name, const char* value)
{
    w.set(name, value);
}

int saturatedInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    // The lowest int is written as a subtraction because 2147483648 does not fit an int, so its
    // negation would not be an int literal.
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return int(v);
}

// The member of o that f describes, as a T. The address comes as an untyped pointer, so nothing
// checks T: it has to be the type that belongs to f.kind. The const_cast is there because addr
// takes a mutable object; code on the writing side must only read through the result.
template <class T>
T& at(const FieldDesc& f, const BaseDomain& o)
{
    return *static_cast<T*>(f.addr(const_cast<BaseDomain&>(o)));
}

// Name of the container element: a field "Disk" without a wrapper name of its own gives
// "DiskList". valueListIn has to find the same name when reading, so the two rules change
// together.
std::string valueListWrapper(const FieldDesc& f)
{
    return f.opts.wrapperName ? std::string(f.opts.wrapperName) : std::string(f.xml) + "List";
}

// The container of a value list in e, found without making its name.
const TiXmlElement* valueListIn(const TiXmlElement& e, const FieldDesc& f)
{
    if (f.opts.wrapperName)
        return childNamed(e, f.opts.wrapperName);
    // Compares the two parts of the name in place: for "Disk" the first four characters must match
    // and the rest must be exactly "List". Once strncmp reports equality the element name has at
    // least n characters, so stepping n into it stays within the string.
    const std::size_t n = std::strlen(f.xml);
    for (const TiXmlElement* c = e.FirstChildElement(); c; c = c->NextSiblingElement()) {
        if (std::strncmp(c->Value(), f.xml, n) == 0 && std::strcmp(c->Value() + n, "List") == 0)
            return c;
    }
    return nullptr;
}

const char* valueListItem(const FieldDesc& f)
{
    return f.opts.itemName ? f.opts.itemName : f.xml;
}

// ---- writing ----------------------------------------------------------------------

bool appendChild(TiXmlElement& parent, TiXmlElement* child, bool ok, bool guarded)
{
    // Takes ownership of child either way. A failed child is deleted and stops the parent when the
    // write is guarded; unguarded, it is linked with whatever it got before the failure, and the
    // parent carries on as if it had succeeded.
    if (!ok && guarded) {
        delete child;
        return false;
    }
    parent.LinkEndChild(child);
    return true;
}

// Whether field f of o adds a child element to o's element: always for
// objects and fixed arrays, for lists and maps unless they are empty under
// .onlyNonEmpty, for unwrapped lists only with items; never for one-attribute
// values and bytes.
bool writesChild(const FieldDesc& f, const BaseDomain& o)
{
    // textAttributes decides from this answer whether an element needs an end tag, and
    // textChildren skips fields by it. It therefore has to agree with what the writers below
    // really add; a rule changed in one place must be changed in the other.
    switch (f.kind) {
    case Kind::IntArr:
    case Kind::U8Arr:
    case Kind::Obj: return true;
    case Kind::StrSet: return !(f.opts.nonEmpty && at<std::set<std::string> >(f, o).empty());
    case Kind::IntList: return !(f.opts.nonEmpty && at<std::vector<int> >(f, o).empty());
    case Kind::StrList: return !(f.opts.nonEmpty && at<std::vector<std::string> >(f, o).empty());
    case Kind::StrMap: return !(f.opts.nonEmpty && at<std::map<std::string, std::string> >(f, o).empty());
    case Kind::List: {
        const std::size_t n = f.nested().vecSize(f.addr(const_cast<BaseDomain&>(o)));
        // An unwrapped list has no container that could show it as empty, so with no items it adds
        // nothing, whatever nonEmpty says.
        return f.opts.noWrapper ? n > 0 : !(f.opts.nonEmpty && n == 0);
    }
    case Kind::Int:
    case Kind::Bool:
    case Kind::String:
    case Kind::Float:
    case Kind::Double:
    case Kind::U8:
    case Kind::U16:
    case Kind::I64Low32:
    case Kind::I64Text:
    case Kind::BoolInt:
    case Kind::FloatAsInt:
    case Kind::CharArr:
    case Kind::Bytes:
    case Kind::IntCsv: return false;
    }
    return false;
}

// Hands each value of a list of plain values to add as its text, in order.
template <class Add>
void forEachValue(const FieldDesc& f, const BaseDomain& o, Add add)
{
    // One buffer serves all the numbers, so the text handed to add is good only during that call;
    // add has to copy or print it before it returns.
    char number[16];
    switch (f.kind) {
    case Kind::IntList:
        for (int v : at<std::vector<int> >(f, o))
            add(xmlvalue::formatInt(v, number));
        break;
    case Kind::StrList:
        for (const std::string& v : at<std::vector<std::string> >(f, o))
            add(v.c_str());
        break;
    case Kind::StrSet:
        for (const std::string& v : at<std::set<std::string> >(f, o))
            add(v.c_str());
        break;
    case Kind::U8Arr: {
        const unsigned char* values = static_cast<const unsigned char*>(f.addr(const_cast<BaseDomain&>(o)));
        for (unsigned i = 0; i < f.size; ++i)
            add(xmlvalue::formatInt(int(values[i]), number));
        break;
    }
    case Kind::IntArr: {
        const int* values = static_cast<const int*>(f.addr(const_cast<BaseDomain&>(o)));
        for (unsigned i = 0; i < f.size; ++i)
            add(xmlvalue::formatInt(values[i], number));
        break;
    }
    case Kind::Int:
    case Kind::Bool:
    case Kind::String:
    case Kind::Float:
    case Kind::Double:
    case Kind::U8:
    case Kind::U16:
    case Kind::I64Low32:
    case Kind::I64Text:
    case Kind::BoolInt:
    case Kind::FloatAsInt:
    case Kind::CharArr:
    case Kind::Bytes:
    case Kind::StrMap:
    case Kind::IntCsv:
    case Kind::Obj:
    case Kind::List: break;  // not a list of values
    }
}

// Writes a container with one child per value, the item name serving both as the element and as
// its attribute. A field "Port" with the values 80 and 81 gives PortList holding two Port
// elements, each with an attribute Port. An empty list still writes its container here; the caller
// asks writesChild first.
void writeValueList(const FieldDesc& f, const BaseDomain& o, TiXmlElement& e)
{
    const char* item = valueListItem(f);
    TiXmlElement* wrapper = new TiXmlElement(valueListWrapper(f).c_str());
    forEachValue(f, o, [&](const char* text) {
        TiXmlElement* c = new TiXmlElement(item);
        appendNewXmlAttribute(*c, item, text);
        wrapper->LinkEndChild(c);
    });
    e.LinkEndChild(wrapper);
}

void writeMap(const FieldDesc& f, const BaseDomain& o, TiXmlElement& e)
{
    TiXmlElement* wrapper = new TiXmlElement(f.xml);
    const char* item = f.opts.itemName ? f.opts.itemName : "Item";
    const char* key = f.opts.keyName ? f.opts.keyName : "Name";
    const char* value = f.opts.valueName ? f.opts.valueName : "Value";
    // A description may give key and value the same name. The key is the first attribute of a new
    // element and can be appended unseen; the value may be appended only when its name differs,
    // else it must replace the key's text through SetAttribute.
    const bool distinct = std::strcmp(key, value) != 0;
    for (const auto& kv : at<std::map<std::string, std::string> >(f, o)) {
        TiXmlElement* c = new TiXmlElement(item);
        AttributeWriter w{*c, true};
        w.set(key, kv.first.c_str());
        w.append = distinct;
        w.set(value, kv.second.c_str());
        wrapper->LinkEndChild(c);
    }
    e.LinkEndChild(wrapper);
}

// Writes the bytes as one base64 attribute. No bytes means no attribute, and that counts as
// success; false means too many bytes or a failed encoding.
bool writeBytes(const FieldDesc& f, const BaseDomain& o, AttributeWriter& w)
{
    const std::vector<unsigned char>& bytes = at<std::vector<unsigned char> >(f, o);
    if (bytes.empty())
        return true;
    // The limit of 268435456 bytes keeps the size and the capacity below, about a third larger,
    // within the int that base64Encode takes.
    if (bytes.size() > (1u << 28))
        return false;
    // Four characters for each started group of three bytes, and one more for the closing zero: 4
    // bytes make 2 groups, so 8 + 1 = 9. The call replaces capacity with the length of the text,
    // which the resize below relies on.
    int capacity = int((bytes.size() + 2) / 3 * 4 + 1);
    std::string text(std::size_t(capacity), '\0');
    if (base64Encode(bytes.data(), int(bytes.size()), &text[0], &capacity) != 0)
        return false;
    text.resize(std::size_t(capacity));
    setText(w, f.xml, text.c_str());
    return true;
}

// Writes a list of nested objects in one of three shapes: items directly in e, items under a
// container with the field's own item name, or items through writeVector, which uses the class's
// item name and reports the list steps to the hook. textNestedList has to follow the same choices.
bool writeNestedList(const ClassDesc& d, const FieldDesc& f, const BaseDomain& o, TiXmlElement& e,
                     bool guarded)
{
    const ClassDesc& item = f.nested();
    const void* vec = f.addr(const_cast<BaseDomain&>(o));
    if (f.opts.noWrapper) {
        const char* name = f.opts.itemName ? f.opts.itemName : itemElement(item);
        for (std::size_t i = 0, n = item.vecSize(vec); i < n; ++i) {
            TiXmlElement* c = new TiXmlElement(name);
            // Without a container an unguarded item that fails is still linked and the loop goes
            // on to the next; a guarded one ends the write, and the items linked before it stay in
            // e.
            bool ok = writeObject(item, item.vecAt(vec, i), *c);
            if (!appendChild(e, c, ok, guarded))
                return false;
        }
        return true;
    }
    if (f.opts.nonEmpty && item.vecSize(vec) == 0)
        return true;
    TiXmlElement* wrapper = new TiXmlElement(f.xml);
    bool ok = true;
    if (!f.opts.writeEmpty) {
        if (f.opts.itemName) {
            // Stops at the first item that fails. That item is deleted, while the ones before it
            // stay in the container, which appendChild then keeps or drops depending on guarded.
            for (std::size_t i = 0, n = item.vecSize(vec); ok && i < n; ++i) {
                TiXmlElement* c = new TiXmlElement(f.opts.itemName);
                ok = writeObject(item, item.vecAt(vec, i), *c);
                if (ok)
                    wrapper->LinkEndChild(c);
                else
                    delete c;
            }
        } else {
            ok = writeVector(item, vec, *wrapper);
        }
    }
    if (!ok && f.opts.listMsgs)
        emit(d, std::string("createDomainXmlNode ") + f.xml + " failed \n");
    return appendChild(e, wrapper, ok, guarded);
}

// The attribute text of a field whose value is one attribute, as every write
// puts it: true with v.text set, false when the field writes nothing (empty
// under .onlyNonEmpty, or a kind that is not one attribute).
// The text of one scalar value: in number when it is formatted here,
// else wherever the value keeps it.
struct PlainText {
    // text may point into this buffer, so a copied or moved PlainText would still point at the old
    // object. Fill it and use it in place.
    char number[xmlvalue::kDoubleTextSize];
    const char* text = nullptr;
    std::size_t length = 0;
    bool plain = false;  // known to need no escaping (numbers and literals)

    void integer(long long value)
    {
        // to_chars writes no closing zero, so one byte is held back for it; the tree path reads
        // the result as a C string.
        const std::to_chars_result r = std::to_chars(number, number + sizeof number - 1, value);
        *r.ptr = '\0';
        known(number, std::size_t(r.ptr - number));
    }
    void known(const char* t, std::size_t n)
    {
        text = t;
        length = n;
        plain = true;
    }
    void unknown(const char* t, std::size_t n)
    {
        text = t;
        length = n;
    }
};

// The same for any scalar kind; a list of numbers is joined in owned.
struct ValueText : PlainText {
    // For a joined list text points into this string, so it must not change after known() has been
    // called. It also serves the joining itself: while it is empty, no value has been added yet.
    std::string owned;
};

// The text of a member of a kind that a plain field may have.
void plainValueText(Kind kind, const void* member, PlainText& v)
{
    switch (kind) {
    case Kind::Int: v.integer(*static_cast<const int*>(member)); return;
    case Kind::Bool:
        if (*static_cast<const bool*>(member))
            v.known("true", 4);
        else
            v.known("false", 5);
        return;
    case Kind::String: {
        // The text ends at a zero byte, as in the tree.
        const char* text = static_cast<const std::string*>(member)->c_str();
        // The text is borrowed from the object, not copied, so the object must stay unchanged
        // until v has been printed. A string holding "ab", a zero byte and "cd" has the length 2
        // here, which keeps both write paths alike.
        v.unknown(text, std::strlen(text));
        return;
    }
    case Kind::Float: {
        const char* text = xmlvalue::formatDouble(double(*static_cast<const float*>(member)), v.number);
        v.known(text, std::strlen(text));
        return;
    }
    case Kind::Double: {
        const char* text = xmlvalue::formatDouble(*static_cast<const double*>(member), v.number);
        v.known(text, std::strlen(text));
        return;
    }
    case Kind::U8: v.integer(*static_cast<const unsigned char*>(member)); return;
    case Kind::U16: v.integer(*static_cast<const unsigned short*>(member)); return;
    case Kind::I64Low32:
        // Keeps the low 32 bits and takes them as a signed int: 4294967297 is written as 1, and
        // 4294967295 as -1. The upper half is not written, and the reader takes the text back
        // through parseInt.
        v.integer(int(static_cast<unsigned int>(*static_cast<const long long*>(member) & 0xffffffffLL)));
        return;
    case Kind::I64Text: v.integer(*static_cast<const long long*>(member)); return;
    case Kind::BoolInt: v.known(*static_cast<const bool*>(member) ? "1" : "0", 1); return;
    case Kind::FloatAsInt: v.integer(saturatedInt(double(*static_cast<const float*>(member)))); return;
    // Never plain.
    case Kind::CharArr:
    case Kind::IntCsv:
    case Kind::Bytes:
    case Kind::IntArr:
    case Kind::U8Arr:
    case Kind::StrSet:
    case Kind::IntList:
    case Kind::StrList:
    case Kind::StrMap:
    case Kind::Obj:
    case Kind::List: return;
    }
}

// Fills v and tells whether the attribute is to be written. False covers two cases, an empty value
// under nonEmpty and a kind that is not handled here, so a caller that needs to tell them apart
// must look at the kind.
bool scalarText(const FieldDesc& f, const BaseDomain& o, ValueText& v)
{
    switch (f.kind) {
    case Kind::String:
        plainValueText(f.kind, f.addr(const_cast<BaseDomain&>(o)), v);
        return !(f.opts.nonEmpty && at<std::string>(f, o).empty());
    case Kind::Int:
    case Kind::Bool:
    case Kind::Float:
    case Kind::Double:
    case Kind::U8:
    case Kind::U16:
    case Kind::I64Low32:
    case Kind::I64Text:
    case Kind::BoolInt:
    case Kind::FloatAsInt: plainValueText(f.kind, f.addr(const_cast<BaseDomain&>(o)), v); return true;
    case Kind::CharArr: {
        const char* text = static_cast<const char*>(f.addr(const_cast<BaseDomain&>(o)));
        v.unknown(text, std::strlen(text));
        return !(f.opts.nonEmpty && text[0] == '\0');
    }
    case Kind::IntCsv: {
        char number[16];
        for (int value : at<std::vector<int> >(f, o)) {
            // A formatted number has at least one character, so owned is empty only before the
            // first value: 3 and 7 give "3,7" with no comma at either end. An empty list gives an
            // empty text, which is still written unless nonEmpty is set.
            if (!v.owned.empty())
                v.owned += ',';
            v.owned += xmlvalue::formatInt(value, number);
        }
        v.known(v.owned.c_str(), v.owned.size());
        return !(f.opts.nonEmpty && v.owned.empty());
    }
    case Kind::Bytes:
    case Kind::IntArr:
    case Kind::U8Arr:
    case Kind::StrSet:
    case Kind::IntList:
    case Kind::StrList:
    case Kind::StrMap:
    case Kind::Obj:
    case Kind::List: return false;
    }
    return false;
}

// Writes one field into w.element, as an attribute through w or as a child linked to the element.
// False ends the write of the whole object, and only bytes, nested objects and nested lists can
// bring it about, and only when guarded.
bool writeField(const ClassDesc& d, const FieldDesc& f, const BaseDomain& o, AttributeWriter& w)
{
    TiXmlElement& e = w.element;
    // Either the field or its class can ask that a failed part stops the write; without that,
    // failures further down are absorbed at this level.
    const bool guarded = f.opts.guarded || d.opts.strictWriteFlag;
    switch (f.kind) {
    case Kind::Int:
    case Kind::Bool:
    case Kind::String:
    case Kind::Float:
    case Kind::Double:
    case Kind::U8:
    case Kind::U16:
    case Kind::I64Low32:
    case Kind::I64Text:
    case Kind::BoolInt:
    case Kind::FloatAsInt:
    case Kind::CharArr:
    case Kind::IntCsv: {
        ValueText v;
        if (scalarText(f, o, v))
            setText(w, f.xml, v.text);
        return true;
    }
    case Kind::IntArr:
    case Kind::U8Arr:
    case Kind::StrSet:
    case Kind::IntList:
    case Kind::StrList:
        if (writesChild(f, o))
            writeValueList(f, o, e);
        return true;
    case Kind::StrMap:
        if (writesChild(f, o))
            writeMap(f, o, e);
        return true;
    case Kind::Bytes: return writeBytes(f, o, w) || !guarded;
    case Kind::Obj: {
        TiXmlElement* c = new TiXmlElement(f.xml);
        bool ok =
            writeObject(f.nested(), *static_cast<const BaseDomain*>(f.addr(const_cast<BaseDomain&>(o))), *c);
        return appendChild(e, c, ok, guarded);
    }
    case Kind::List: return writeNestedList(d, f, o, e, guarded);
    }
    return true;
}

// ---- writing straight to text ---------------------------------------------------
// The same walk as above, printing each element as it goes instead of building
// a tree and printing it afterwards. Only for classes whose writes cannot fail
// and whose attribute names are distinct (textWritable), so that the text and
// the console lines are those of the tree path: an element prints its
// attributes first, then its children, in the order the tree path adds them.

void putAttribute(const HotField& h, const PlainText& v, XmlTextOut& out)
{
    if (h.xmlPlain)
        out.plainNamedAttribute(h.xml, h.xmlLength, v.text, v.length, v.plain);
    else
        out.attribute(h.xml, h.xmlLength, v.text, v.length);
}

// The attributes of o's element, as writeField sets them. True when the
// element also gets child elements (textChildren writes them).
bool textAttributes(const ClassDesc& d, const BaseDomain& o, XmlTextOut& out)
{
    // Base attributes come first, then the fields in XML order. The answer has to be known before
    // the start tag is ended, which is why attributes and children are walked separately. A base
    // part written as a child of its own counts as a child here and puts no attribute on this
    // element.
    bool children = false;
    if (d.base)
        children = d.opts.baseChildName || textAttributes(d.base(), o, out);
    for (unsigned i = 0; i < d.fieldCount; ++i) {
        const HotField& h = d.hot[i];
        if (h.plain) {
            PlainText v;
            plainValueText(h.kind, h.addr(const_cast<BaseDomain&>(o)), v);
            putAttribute(h, v, out);
            continue;
        }
        const FieldDesc& f = d.fields[h.index];
        if (f.opts.noXml)
            continue;
        ValueText v;
        // A false answer may mean a scalar left out under nonEmpty or a field that is a child
        // element. writesChild sorts that out, being false for the scalar kinds.
        if (scalarText(f, o, v))
            putAttribute(h, v, out);
        else if (f.kind != Kind::Bytes)  // never in a text-writable class
            children = children || writesChild(f, o);
    }
    return children;
}

// Declared ahead because the walk is recursive: an object prints its children, these may be lists,
// and a list prints objects again.
void textObject(const ClassDesc& d, const BaseDomain& o, const char* name, unsigned depth, XmlTextOut& out);

// An element holding one attribute-only item per value.
void textValueList(const FieldDesc& f, const BaseDomain& o, unsigned depth, XmlTextOut& out)
{
    const std::string wrapper = valueListWrapper(f);
    const char* item = valueListItem(f);
    // The start tag is ended only when the first value arrives. With no values the element is
    // still open at the end and can be closed as an empty one, without counting the list
    // beforehand.
    bool open = false;
    out.openElement(wrapper.c_str(), depth);
    forEachValue(f, o, [&](const char* text) {
        if (!open) {
            out.endStartTag();
            open = true;
        }
        out.openElement(item, depth + 1);
        out.attribute(item, text);
        out.endEmptyElement();
    });
    if (open)
        out.closeElement(wrapper.c_str(), depth);
    else
        out.endEmptyElement();
}

// Prints what writeMap builds, with the same fallback names. The entries come out in key order,
// since that is how std::map is walked.
void textMap(const FieldDesc& f, const BaseDomain& o, unsigned depth, XmlTextOut& out)
{
    const std::map<std::string, std::string>& map = at<std::map<std::string, std::string> >(f, o);
    const char* item = f.opts.itemName ? f.opts.itemName : "Item";
    const char* key = f.opts.keyName ? f.opts.keyName : "Name";
    const char* value = f.opts.valueName ? f.opts.valueName : "Value";
    out.openElement(f.xml, depth);
    if (map.empty()) {
        out.endEmptyElement();
        return;
    }
    out.endStartTag();
    // One name for key and value: the value takes the key's attribute.
    const bool distinct = std::strcmp(key, value) != 0;
    for (const auto& kv : map) {
        out.openElement(item, depth + 1);
        if (distinct) {
            out.attribute(key, kv.first.c_str());
            out.attribute(value, kv.second.c_str());
        } else {
            out.attribute(key, kv.second.c_str());
        }
        out.endEmptyElement();
    }
    out.closeElement(f.xml, depth);
}

void textVector(const ClassDesc& d, const void* vec, const char* item, unsigned depth, XmlTextOut& out)
{
    for (std::size_t i = 0, n = d.vecSize(vec); i < n; ++i)
        textObject(d, d.vecAt(vec, i), item, depth, out);
}

// A list that writes a child element (writesChild holds).
void textNestedList(const FieldDesc& f, const BaseDomain& o, unsigned depth, XmlTextOut& out)
{
    const ClassDesc& item = f.nested();
    const void* vec = f.addr(const_cast<BaseDomain&>(o));
    const std::size_t n = item.vecSize(vec);
    if (f.opts.noWrapper) {
        // Unwrapped items take the field's own depth, because no element of the list stands
        // between them and the parent; wrapped ones go one level deeper.
        textVector(item, vec, f.opts.itemName ? f.opts.itemName : itemElement(item), depth, out);
        return;
    }
    out.openElement(f.xml, depth);
    // Both cases print the container alone and report no list steps, just as writeNestedList does
    // not reach writeVector for them. An empty list without an item name of its own goes on below,
    // so that the hook hears of it.
    if (f.opts.writeEmpty || (n == 0 && f.opts.itemName)) {
        out.endEmptyElement();
        return;
    }
    if (f.opts.itemName) {
        out.endStartTag();
        textVector(item, vec, f.opts.itemName, depth + 1, out);
        out.closeElement(f.xml, depth);
        return;
    }
    // These two steps stand in for the ones writeVector makes on the tree path, with the same
    // count, and so belong only to lists that use the class's item name.
    step(item, Step::ListWrite, nullptr, n);
    if (n == 0) {
        out.endEmptyElement();
    } else {
        out.endStartTag();
        textVector(item, vec, itemElement(item), depth + 1, out);
        out.closeElement(f.xml, depth);
    }
    step(item, Step::ListWritten);
}

// The child elements of o's element, as writeField appends them.
void textChildren(const ClassDesc& d, const BaseDomain& o, unsigned depth, XmlTextOut& out)
{
    // A base part with a child name becomes a full object of its own, attributes and hook step
    // included. Otherwise only its child elements are printed here, since textAttributes has
    // already put its attributes on this element.
    if (d.base) {
        if (d.opts.baseChildName)
            textObject(d.base(), o, d.opts.baseChildName, depth, out);
        else
            textChildren(d.base(), o, depth, out);
    }
    for (unsigned i = 0; i < d.fieldCount; ++i) {
        // The order table gives the XML order, which differs from the declared one when a field is
        // placed after another; writeObjectInto goes by the same table.
        const FieldDesc& f = d.fields[d.order[i]];
        if (f.opts.noXml || !writesChild(f, o))
            continue;
        switch (f.kind) {
        case Kind::IntArr:
        case Kind::U8Arr:
        case Kind::StrSet:
        case Kind::IntList:
        case Kind::StrList: textValueList(f, o, depth, out); break;
        case Kind::StrMap: textMap(f, o, depth, out); break;
        case Kind::Obj:
            textObject(f.nested(), *static_cast<const BaseDomain*>(f.addr(const_cast<BaseDomain&>(o))), f.xml,
                       depth, out);
            break;
        case Kind::List: textNestedList(f, o, depth, out); break;
        case Kind::Int:
        case Kind::Bool:
        case Kind::String:
        case Kind::Float:
        case Kind::Double:
        case Kind::U8:
        case Kind::U16:
        case Kind::I64Low32:
        case Kind::I64Text:
        case Kind::BoolInt:
        case Kind::FloatAsInt:
        case Kind::CharArr:
        case Kind::Bytes:
        case Kind::IntCsv: break;
        }
    }
}

void textObject(const ClassDesc& d, const BaseDomain& o, const char* name, unsigned depth, XmlTextOut& out)
{
    // The hook is called before anything is printed, as writeObject does before it sets the first
    // attribute. A base part merged into this element causes no step of its own on either path.
    step(d, Step::Write, &o);
    out.openElement(name, depth);
    if (!textAttributes(d, o, out)) {
        out.endEmptyElement();
        return;
    }
    out.endStartTag();
    textChildren(d, o, depth + 1, out);
    out.closeElement(name, depth);
}

bool walkTextWritable(const ClassDesc& d, std::vector<const ClassDesc*>& seen)
{
    // Classes may refer to themselves through their nested lists, so a class already met ends the
    // recursion. Answering true for it is only provisional: if it turns out not to be writable,
    // its own visit returns false and the whole walk fails with it.
    if (std::find(seen.begin(), seen.end(), &d) != seen.end())
        return true;
    seen.push_back(&d);
    // A write hook works on a tree element and can fail, and neither fits the text path. Repeated
    // attribute names need the replacing done by SetAttribute, while text already printed cannot
    // be taken back.
    if (d.opts.writeHookFn != nullptr || !d.distinctAttributes)
        return false;
    if (d.base && !walkTextWritable(d.base(), seen))
        return false;
    for (unsigned i = 0; i < d.fieldCount; ++i) {
        const FieldDesc& f = d.fields[i];
        if (f.opts.noXml)
            continue;
        // Bytes can fail to write; values kept in child elements of their own
        // (.inChild) are left to the tree path, as is any write rule added
        // later until the text path learns it.
        if (f.kind == Kind::Bytes || f.opts.childName != nullptr)
            return false;
        if ((f.kind == Kind::Obj || f.kind == Kind::List) && !walkTextWritable(f.nested(), seen))
            return false;
    }
    return true;
}

// ---- reading ------------------------------------------------------------------------

void storeZero(const FieldDesc& f, BaseDomain& o)
{
    switch (f.kind) {
    // The filter applies to the zero as well, so a field whose filter does not accept 0 ends up
    // with the value the filter gives instead.
    case Kind::Int: at<int>(f, o) = filteredInt(f, 0); break;
    case Kind::Bool:
    case Kind::BoolInt: at<bool>(f, o) = false; break;
    case Kind::String: at<std::string>(f, o).clear(); break;
    case Kind::Float:
    case Kind::FloatAsInt: at<float>(f, o) = 0.0f; break;
    case Kind::Double: at<double>(f, o) = 0.0; break;
    case Kind::U8: at<unsigned char>(f, o) = 0; break;
    case Kind::U16: at<unsigned short>(f, o) = 0; break;
    case Kind::I64Low32:
    case Kind::I64Text: at<long long>(f, o) = 0; break;
    case Kind::CharArr: static_cast<char*>(f.addr(o))[0] = '\0'; break;
    case Kind::Bytes: at<std::vector<unsigned char> >(f, o).clear(); break;
    case Kind::IntCsv: at<std::vector<int> >(f, o).clear(); break;
    // Containers and nested objects are never read from one attribute.
    case Kind::IntArr:
    case Kind::U8Arr:
    case Kind::StrMap:
    case Kind::StrSet:
    case Kind::IntList:
    case Kind::StrList:
    case Kind::Obj:
    case Kind::List: break;
    }
}

void storeDefault(const FieldDesc& f, BaseDomain& o)
{
    // Works on a copy of the options, so that a separate value for the missing case can take the
    // place of the ordinary default without touching the shared description.
    FieldOpts p = f.opts;
    if (p.hasMissing) {
        p.idef = p.imiss;
        p.ddef = p.dmiss;
        p.sdef = p.smiss;
    }
    switch (f.kind) {
    case Kind::Int: at<int>(f, o) = filteredInt(f, int(p.idef)); break;
    case Kind::Bool:
    case Kind::BoolInt: at<bool>(f, o) = p.idef != 0; break;
    case Kind::String: at<std::string>(f, o) = p.sdef ? p.sdef : ""; break;
    case Kind::Float:
    case Kind::FloatAsInt: at<float>(f, o) = float(p.ddef); break;
    case Kind::Double: at<double>(f, o) = p.ddef; break;
    case Kind::U8: at<unsigned char>(f, o) = (unsigned char)(p.idef); break;
    case Kind::U16: at<unsigned short>(f, o) = (unsigned short)(p.idef); break;
    case Kind::I64Low32:
    case Kind::I64Text: at<long long>(f, o) = p.idef; break;
    // A default that does not fit is refused by setCharArrayText and leaves the old text in place;
    // f.size counts the closing zero.
    case Kind::CharArr: setCharArrayText(static_cast<char*>(f.addr(o)), f.size, p.sdef ? p.sdef : ""); break;
    // No default value of their own: emptied.
    case Kind::Bytes:
    case Kind::IntCsv:
    case Kind::IntArr:
    case Kind::U8Arr:
    case Kind::StrMap:
    case Kind::StrSet:
    case Kind::IntList:
    case Kind::StrList:
    case Kind::Obj:
    case Kind::List: storeZero(f, o); break;
    }
}

// Text stored into a member of a kind that a plain field may have.
void storePlain(Kind kind, void* member, const char* text)
{
    // Knows only the kind and the address, so no filter and no floatText rule is applied. That is
    // why plainField turns away fields that have either; such an Int goes through storeText.
    switch (kind) {
    case Kind::Int: *static_cast<int*>(member) = xmlvalue::parseInt(text); return;
    case Kind::Bool: {
        // The value starts as false and the parser's answer is not looked at, so a text for which
        // it sets nothing stores false; the float and double cases start from zero in the same
        // way.
        bool v = false;
        xmlvalue::parseBool(text, &v);
        *static_cast<bool*>(member) = v;
        return;
    }
    case Kind::String: *static_cast<std::string*>(member) = text; return;
    case Kind::Float: {
        float v = 0.0f;
        xmlvalue::parseFloat(text, &v);
        *static_cast<float*>(member) = v;
        return;
    }
    case Kind::Double: {
        double v = 0.0;
        xmlvalue::parseDouble(text, &v);
        *static_cast<double*>(member) = v;
        return;
    }
    // Only the low eight bits are kept: 300 becomes 44 and -1 becomes 255. U16 does the same with
    // sixteen bits.
    case Kind::U8:
        *static_cast<unsigned char*>(member) = (unsigned char)(unsigned(xmlvalue::parseInt(text)) & 0xffu);
        return;
    case Kind::U16:
        *static_cast<unsigned short*>(member) =
            (unsigned short)(unsigned(xmlvalue::parseInt(text)) & 0xffffu);
        return;
    // Matches the writer, which puts out the low half as a signed int: "-1" sets the whole member
    // to -1, upper half included.
    case Kind::I64Low32: *static_cast<long long*>(member) = xmlvalue::parseInt(text); return;
    case Kind::I64Text: *static_cast<long long*>(member) = xmlvalue::parseInt64(text); return;
    // Looks at the low byte alone, so 2 and -1 give true but 256 gives false.
    case Kind::BoolInt:
        *static_cast<bool*>(member) = (unsigned(xmlvalue::parseInt(text)) & 0xffu) != 0;
        return;
    case Kind::FloatAsInt: *static_cast<float*>(member) = float(xmlvalue::parseInt(text)); return;
    // Never plain.
    case Kind::CharArr:
    case Kind::IntCsv:
    case Kind::Bytes:
    case Kind::IntArr:
    case Kind::U8Arr:
    case Kind::StrSet:
    case Kind::IntList:
    case Kind::StrList:
    case Kind::StrMap:
    case Kind::Obj:
    case Kind::List: return;
    }
}

// Stores the text of one attribute. False is possible only for bytes, when the text is too long or
// does not decode; the member then keeps its old value, as decoding goes to a buffer of its own.
bool storeText(const FieldDesc& f, const char* text, BaseDomain& o)
{
    switch (f.kind) {
    case Kind::Int: {
        if (!f.opts.floatText) {
            at<int>(f, o) = filteredInt(f, xmlvalue::parseInt(text));
            return true;
        }
        // With floatText the attribute may hold a fraction or an exponent. It is parsed as a
        // float, cut to an int within range and only then filtered: "2.9" gives the filter 2.
        float v = 0.0f;
        xmlvalue::parseFloat(text, &v);
        at<int>(f, o) = filteredInt(f, saturatedInt(double(v)));
        return true;
    }
    case Kind::Bool:
    case Kind::String:
    case Kind::Float:
    case Kind::Double:
    case Kind::U8:
    case Kind::U16:
    case Kind::I64Low32:
    case Kind::I64Text:
    case Kind::BoolInt:
    case Kind::FloatAsInt: storePlain(f.kind, f.addr(o), text); return true;
    case Kind::CharArr:
        // Over-long text is refused by the member's setter; the read goes on.
        setCharArrayText(static_cast<char*>(f.addr(o)), f.size, text);
        return true;
    case Kind::Bytes: {
        std::vector<unsigned char>& bytes = at<std::vector<unsigned char> >(f, o);
        std::size_t length = std::strlen(text);
        // Keeps the length and the sizes worked out from it within int, as base64Decode takes
        // them.
        if (length > (1u << 28))
            return false;
        // Three bytes for each full group of four characters, and three more for a rest: 10
        // characters give 10 / 4 * 3 + 3 = 9. The call sets capacity to the number of bytes
        // decoded, and the buffer is cut to that afterwards.
        int capacity = int(length / 4 * 3 + 3);
        std::vector<unsigned char> decoded(std::size_t(capacity) + 1);
        int rc = length == 0 ? 0 : base64Decode(text, int(length), decoded.data(), &capacity);
        if (rc != 0)
            return false;
        decoded.resize(length == 0 ? 0 : std::size_t(capacity));
        bytes.swap(decoded);
        return true;
    }
    case Kind::IntCsv: {
        std::vector<int>& values = at<std::vector<int> >(f, o);
        values.clear();
        if (*text == '\0')
            return true;
        // Each round passes parseInt the rest of the text, starting right after a comma. For "4,5"
        // the first call gets "4,5" and the second "5". A comma at the end adds one more value,
        // parsed from the empty rest; an empty text was dealt with above and gives no values.
        for (const char* p = text;; ++p) {
            values.push_back(xmlvalue::parseInt(p));
            p = std::strchr(p, ',');
            if (p == nullptr)
                break;
        }
        return true;
    }
    // Containers and nested objects are never read from one attribute.
    case Kind::IntArr:
    case Kind::U8Arr:
    case Kind::StrMap:
    case Kind::StrSet:
    case Kind::IntList:
    case Kind::StrList:
    case Kind::Obj:
    case Kind::List: return true;
    }
    return true;
}

// Attributes are usually stored in the order the fields are read, so the one
// after the last found is tried first; any other order falls back to a search.
struct AttributeCursor {
    const TiXmlAttribute* next;

    explicit AttributeCursor(const TiXmlElement& e) : next(e.FirstAttribute()) {}

    // Copied byte by byte in effect, because a name may start at an address that is not aligned
    // for a 64-bit read. The caller must have eight readable bytes at p.
    static uint64_t word(const char* p)
    {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }

    static bool sameName(const std::string& stored, const char* name, unsigned length)
    {
        // Attribute names are short: compared here rather than by a call.
        if (stored.size() != length)
            return false;
        const char* at = stored.data();
        // For length 12 the words cover the bytes 0 to 7 and 4 to 11, so nothing is missed and
        // nothing past the end is read. Below 8 a word would reach beyond the name, and above 16
        // the two would leave a gap in the middle; those lengths take the loop.
        if (length >= 8 && length <= 16)  // two overlapping words, each read within both names
            return word(at) == word(name) && word(at + length - 8) == word(name + length - 8);
        for (unsigned i = 0; i < length; ++i) {
            if (at[i] != name[i])
                return false;
        }
        return true;
    }

    // The value of the attribute named f.xml, or null.
    const char* find(const TiXmlElement& e, const FieldDesc& f) { return find(e, f.xml, f.xmlLength); }
    // The cursor is only a guess that saves time; the answer is the same wherever it stands. With
    // A, B, C stored and A, C read, the second call expects B, misses, searches from the start and
    // leaves the cursor behind C.
    const char* find(const TiXmlElement& e, const char* name, unsigned length)
    {
        if (next && sameName(next->NameTStr(), name, length)) {
            const char* value = next->Value();
            next = next->Next();
            return value;
        }
        const TiXmlAttribute* a = e.FirstAttribute();
        while (a && std::strcmp(a->Name(), name) != 0)
            a = a->Next();
        // The cursor stays where it was, so an absent attribute does not spoil the guess for the
        // field after it.
        if (a == nullptr)
            return nullptr;
        next = a->Next();
        return a->Value();
    }
};

// A field's attribute is missing: its message and its read rule.
bool readMissing(const ClassDesc& d, const FieldDesc& f, BaseDomain& o)
{
    // The message comes before the rule, so a field that keeps or resets its value is reported too
    // when its message form asks for it. Strict leaves the member untouched and ends the read of
    // the object.
    reportMissing(d, f);
    switch (f.opts.read) {
    case Read::Reset: storeZero(f, o); return true;
    case Read::Keep: return true;
    case Read::Default: storeDefault(f, o); return true;
    case Read::Strict: return false;
    }
    return true;
}

bool readAttribute(const ClassDesc& d, const FieldDesc& f, const TiXmlElement& e, BaseDomain& o,
                   AttributeCursor& cursor)
{
    const char* text = cursor.find(e, f);
    if (text != nullptr)
        return storeText(f, text, o);
    return readMissing(d, f, o);
}

// A fixed count of values: slot i takes the i-th item's value (0 or empty
// when the item lacks it, or when there are fewer items or no container);
// the field is replaced every time.
void readFixedValues(const FieldDesc& f, const TiXmlElement& e, BaseDomain& o)
{
    // Arrays carry their length in size; a vector has none and takes the count from the field's
    // options, a negative one counting as zero.
    const unsigned count = f.size ? f.size : unsigned(f.opts.fixedCount > 0 ? f.opts.fixedCount : 0);
    std::vector<const char*> texts(count, nullptr);
    const TiXmlElement* wrapper = valueListIn(e, f);
    const char* item = valueListItem(f);
    unsigned n = 0;
    // Items past the count are ignored, and an item without its attribute still uses up its slot.
    // With a count of 3 and the items 5, one without a value, 7 and 9, the result is 5, 0, 7.
    for (const TiXmlElement* c = wrapper ? wrapper->FirstChildElement(item) : nullptr; c && n < count;
         c = c->NextSiblingElement(item))
        texts[n++] = c->Attribute(item);
    switch (f.kind) {
    case Kind::IntArr: {
        int* values = static_cast<int*>(f.addr(o));
        for (unsigned i = 0; i < count; ++i)
            values[i] = texts[i] ? xmlvalue::parseInt(texts[i]) : 0;
        return;
    }
    case Kind::U8Arr: {
        unsigned char* values = static_cast<unsigned char*>(f.addr(o));
        for (unsigned i = 0; i < count; ++i) {
            values[i] = (unsigned char)(texts[i] ? unsigned(xmlvalue::parseInt(texts[i])) & 0xffu : 0u);
        }
        return;
    }
    case Kind::IntList: {
        std::vector<int> values(count, 0);
        for (unsigned i = 0; i < count; ++i)
            values[i] = texts[i] ? xmlvalue::parseInt(texts[i]) : 0;
        at<std::vector<int> >(f, o).swap(values);
        return;
    }
    case Kind::StrList: {
        std::vector<std::string> values(count);
        for (unsigned i = 0; i < count; ++i)
            values[i] = texts[i] ? texts[i] : "";
        at<std::vector<std::string> >(f, o).swap(values);
        return;
    }
    case Kind::StrSet:  // a set holds no fixed count of values: left as it is
    case Kind::Int:
    case Kind::Bool:
    case Kind::String:
    case Kind::Float:
    case Kind::Double:
    case Kind::U8:
    case Kind::U16:
    case Kind::I64Low32:
    case Kind::I64Text:
    case Kind::BoolInt:
    case Kind::FloatAsInt:
    case Kind::CharArr:
    case Kind::Bytes:
    case Kind::StrMap:
    case Kind::IntCsv:
    case Kind::Obj:
    case Kind::List: return;  // not a list of values
    }
}

// A list of values: replaced only when the container holds at least one item
// of the item name; items without the value are skipped, or under
// ValuesRead::Strict fail the read with the list unchanged.
bool readValueList(const FieldDesc& f, const TiXmlElement& e, BaseDomain& o)
{
    const bool strict = f.opts.values == ValuesRead::Strict;
    const bool replace = f.opts.values == ValuesRead::Replace;
    const TiXmlElement* wrapper = valueListIn(e, f);
    // Without a container the list stays as it is, and the answer is false for Strict and
    // FailWhenMissing. Replace goes on with no items and so empties the list.
    if (wrapper == nullptr && !replace)
        return !strict && f.opts.values != ValuesRead::FailWhenMissing;
    const char* item = valueListItem(f);
    std::vector<const char*> texts;
    bool anyItem = false;
    for (const TiXmlElement* c = wrapper ? wrapper->FirstChildElement(item) : nullptr; c;
         c = c->NextSiblingElement(item)) {
        anyItem = true;
        const char* text = c->Attribute(item);
        // For the items "a", one without a value and "c", the ordinary rule collects a and c,
        // Replace collects a, an empty text and c, and Strict gives up before anything is stored.
        if (text) {
            texts.push_back(text);
            continue;
        }
        if (strict)
            return false;
        if (replace)
            texts.push_back("");
    }
    // A container with no item of the right name leaves the list alone and succeeds, under Strict
    // too. anyItem is kept apart from texts because items that all lack their value do replace the
    // list, with an empty one.
    if (!anyItem && !replace)
        return true;
    switch (f.kind) {
    case Kind::IntList: {
        std::vector<int> values;
        for (const char* t : texts)
            values.push_back(xmlvalue::parseInt(t));
        at<std::vector<int> >(f, o).swap(values);
        return true;
    }
    case Kind::StrList: {
        std::vector<std::string> values(texts.begin(), texts.end());
        at<std::vector<std::string> >(f, o).swap(values);
        return true;
    }
    case Kind::StrSet: {
        std::set<std::string> values(texts.begin(), texts.end());
        at<std::set<std::string> >(f, o).swap(values);
        return true;
    }
    case Kind::Int:
    case Kind::Bool:
    case Kind::String:
    case Kind::Float:
    case Kind::Double:
    case Kind::U8:
    case Kind::U16:
    case Kind::I64Low32:
    case Kind::I64Text:
    case Kind::BoolInt:
    case Kind::FloatAsInt:
    case Kind::CharArr:
    case Kind::Bytes:
    case Kind::StrMap:
    case Kind::IntCsv:
    case Kind::IntArr:
    case Kind::U8Arr:
    case Kind::Obj:
    case Kind::List: return true;  // not a list of values read by item
    }
    return true;
}

bool readMap(const FieldDesc& f, const TiXmlElement& e, BaseDomain& o)
{
    const TiXmlElement* wrapper = childNamed(e, f.xml);
    if (wrapper == nullptr)
        return true;
    const char* key = f.opts.keyName ? f.opts.keyName : "Name";
    const char* value = f.opts.valueName ? f.opts.valueName : "Value";
    std::map<std::string, std::string> fresh;
    // Children of any element name are taken, unlike when writing, where the item name is fixed;
    // an entry lacking its key or its value is skipped. A container without usable entries empties
    // the map, whereas a missing container has already left it as it was.
    for (const TiXmlElement* c = wrapper->FirstChildElement(); c; c = c->NextSiblingElement()) {
        const char* k = c->Attribute(key);
        const char* v = c->Attribute(value);
        if (k && v)
            fresh.emplace(k, v);  // a repeated name keeps its first value
    }
    at<std::map<std::string, std::string> >(f, o).swap(fresh);
    return true;
}

bool readNestedObject(const ClassDesc& d, const FieldDesc& f, const TiXmlElement& e, BaseDomain& o)
{
    const ClassDesc& nested = f.nested();
    BaseDomain& member = *static_cast<BaseDomain*>(f.addr(o));
    const TiXmlElement* child = childNamed(e, f.xml);
    // The rule decides what a missing child means and whether a failed read of the child counts.
    // Only Required passes the nested result on; RequiredTolerant insists on the child being there
    // but not on its content.
    switch (f.opts.obj) {
    case ObjRead::Skip: return true;
    // The child is looked at only when the sibling element stands in e as well; in this case
    // nothing makes the read fail.
    case ObjRead::WhenSibling:
        if (f.opts.siblingName == nullptr || childNamed(e, f.opts.siblingName) == nullptr)
            return true;
        if (child)
            nested.readTemp(nested, child, member, false);
        return true;
    case ObjRead::Present:
        if (child)
            nested.readTemp(nested, child, member, false);
        return true;
    case ObjRead::Required:
        if (child == nullptr) {
            reportMissing(d, f);
            return false;
        }
        return nested.readTemp(nested, child, member, false);
    case ObjRead::RequiredTolerant:
        if (child == nullptr) {
            reportMissing(d, f);
            return false;
        }
        nested.readTemp(nested, child, member, false);
        return true;
    // The one rule that goes ahead without a child: child may be null here, and the last argument
    // is true, unlike in the other cases.
    case ObjRead::Reset: nested.readTemp(nested, child, member, true); return true;
    }
    return true;
}

bool readNestedList(const ClassDesc& d, const FieldDesc& f, const TiXmlElement& e, BaseDomain& o)
{
    if (f.opts.list == ListRead::Skip || f.opts.noRead)
        return true;
    const ClassDesc& item = f.nested();
    void* member = f.addr(o);
    // The list is read into a vector of its own, and the member is touched only by the swap at the
    // end. From here on each path has to reach vecDelete, so an error is kept in ok instead of
    // returning at once.
    void* fresh = item.vecNew();
    bool found = false;
    bool ok = true;
    if (f.opts.noWrapper) {
        const char* name = f.opts.itemName ? f.opts.itemName : itemElement(item);
        for (const TiXmlElement* c = e.FirstChildElement(name); ok && c; c = c->NextSiblingElement(name)) {
            found = true;
            const std::size_t at = item.vecSize(fresh);
            item.vecResize(fresh, at + 1);
            ok = readObject(item, *c, item.vecAtMut(fresh, at));
            // The item was added before it was read, so a failed one is taken off again; those
            // read before it remain in fresh.
            if (!ok)
                item.vecResize(fresh, at);
        }
    } else {
        const TiXmlElement* wrapper = childNamed(e, f.xml);
        found = wrapper != nullptr;
        if (!found && f.opts.listMsgs) {
            emit(d, "getConfigNode " +
                        (f.opts.nodeConst ? std::string(f.opts.nodeConst) : nodeConstant(f.xml)) +
                        " failed\n");
        }
        // Called even when wrapper is null: readVector then reports its own step to the hook and
        // returns false, which makes ok false for a missing container.
        ok = readVector(item, wrapper, fresh);
        if (!ok && (f.opts.listMsgs || f.opts.readMsgName)) {
            emit(d, std::string("parseDomainXmlNode obj") +
                        (f.opts.readMsgName ? f.opts.readMsgName : f.xml) + " failed\n");
        }
    }
    bool store = true;
    bool answer = true;
    // store says whether the member takes the new items, answer whether the object's read goes on.
    // Replace stores even after a failure, so a missing container empties the list. Optional keeps
    // the old list and carries on; Required keeps it and fails; RequiredWhenPresent forgives a
    // missing list but not a broken one.
    switch (f.opts.list) {
    case ListRead::Replace: break;
    case ListRead::ReplaceWhenPresent:
    case ListRead::Optional: store = found && ok; break;
    case ListRead::Required: store = answer = found && ok; break;
    case ListRead::Skip: store = false; break;
    case ListRead::RequiredWhenPresent:
        store = found && ok;
        answer = !found || ok;
        break;
    }
    if (store)
        item.vecSwap(member, fresh);
    // After a swap this frees the former items, without one the items just read.
    item.vecDelete(fresh);
    return answer;
}

bool readField(const ClassDesc& d, const FieldDesc& f, const TiXmlElement& e, BaseDomain& o,
               AttributeCursor& cursor)
{
    if (f.opts.noRead)
        return true;
    switch (f.kind) {
    case Kind::IntArr:
    case Kind::U8Arr: readFixedValues(f, e, o); return true;
    case Kind::StrSet:
    case Kind::IntList:
    case Kind::StrList:
        // A fixed count cannot fail and replaces the list even when the container is missing; the
        // other rules may leave the list alone or fail.
        if (f.opts.values == ValuesRead::FixedCount) {
            readFixedValues(f, e, o);
            return true;
        }
        return readValueList(f, e, o);
    case Kind::StrMap: return readMap(f, e, o);
    case Kind::Obj: return readNestedObject(d, f, e, o);
    case Kind::List: return readNestedList(d, f, e, o);
    case Kind::Int:
    case Kind::Bool:
    case Kind::String:
    case Kind::Float:
    case Kind::Double:
    case Kind::U8:
    case Kind::U16:
    case Kind::I64Low32:
    case Kind::I64Text:
    case Kind::BoolInt:
    case Kind::FloatAsInt:
    case Kind::CharArr:
    case Kind::Bytes:
    case Kind::IntCsv: return readAttribute(d, f, e, o, cursor);
    }
    return true;
}

// The child element of the .inChild() fields being walked: consecutive
// fields naming the same child share it.
struct ChildOfFields {
    const char* name = nullptr;
    TiXmlElement* written = nullptr;
    const TiXmlElement* found = nullptr;

    bool starts(const char* child) const { return name == nullptr || std::strcmp(name, child) != 0; }
    TiXmlElement& forWrite(const char* child, TiXmlElement& parent)
    {
        // The new child is linked to its parent at once, so the parent owns it and a field that
        // fails later leaves nothing to delete here. The name is compared by its text, not by its
        // pointer.
        if (starts(child)) {
            name = child;
            written = new TiXmlElement(child);
            parent.LinkEndChild(written);
        }
        return *written;
    }
};

// A message text of .inChild(): the last "%s" becomes owner, an earlier one
// child; the names are copied as they are.
std::string childMessage(const char* text, const char* child, const char* owner)
{
    std::string out(text);
    std::size_t last = out.rfind("%s");
    if (last == std::string::npos)
        return out;
    out.replace(last, 2, owner);
    // The last mark is replaced first, and last then moves along as the text before it grows, so a
    // "%s" inside the owner's name is not taken for a mark. In "no %s in %s" with Disk and Host,
    // last goes from 9 to 11 and the result is "no Disk in Host". A single mark becomes the owner.
    for (std::size_t at = out.find("%s"); at != std::string::npos && at < last; at = out.find("%s", at)) {
        out.replace(at, 2, child);
        last += std::strlen(child) - 2;
        at += std::strlen(child);
    }
    return out;
}

// One .inChild() field read: its child looked up when a new child begins.
// False only when a required child (.childRequired()) is missing.
bool readChildField(const ClassDesc& d, const FieldDesc& f, const TiXmlElement& e, BaseDomain& o,
                    ChildOfFields& child)
{
    // The lookup and the message for a missing child happen once for a run of fields that share
    // it; the later fields reuse found, even when it is null.
    if (child.starts(f.opts.childName)) {
        child.name = f.opts.childName;
        child.found = childNamed(e, f.opts.childName);
        if (child.found == nullptr && f.opts.childMissingText)
            emit(d, childMessage(f.opts.childMissingText, f.opts.childName, e.Value()));
    }
    if (child.found == nullptr && f.opts.childNeeded)
        return false;
    const char* text = child.found ? child.found->Attribute(f.xml) : nullptr;
    // A value that cannot be stored falls through to the zero below without a message and without
    // failing the read; the message is for a child that lacks the attribute.
    if (text != nullptr && storeText(f, text, o))
        return true;
    if (child.found && text == nullptr && f.opts.attrMissingText)
        emit(d, childMessage(f.opts.attrMissingText, f.opts.childName, e.Value()));
    storeZero(f, o);
    return true;
}

bool writeObjectInto(const ClassDesc& d, const BaseDomain& o, AttributeWriter& w)
{
    if (d.base) {
        const ClassDesc& base = d.base();
        if (d.opts.baseChildName) {
            TiXmlElement* c = new TiXmlElement(d.opts.baseChildName);
            const bool ok = writeObject(base, o, *c);
            // A base child that failed is still linked with what it holds, unless the class needs
            // it; then it is deleted and the derived fields are not written.
            if (!ok && d.opts.baseChildNeeded) {
                delete c;
                return false;
            }
            w.element.LinkEndChild(c);
        } else {
            writeObjectInto(base, o, w);  // a failed base part does not stop the fields
        }
    }
    ChildOfFields child;
    for (unsigned i = 0; i < d.fieldCount; ++i) {
        const FieldDesc& f = d.fields[d.order[i]];
        if (f.opts.noXml)
            continue;
        if (f.opts.childName) {
            // The child may already hold attributes from the fields before this one, and their
            // names are not covered by the distinct check, so this writer searches instead of
            // appending.
            AttributeWriter cw{child.forWrite(f.opts.childName, w.element), false};
            if (!writeField(d, f, o, cw))
                return false;
            continue;
        }
        // A field without a child name ends the run, so the next field naming a child starts a new
        // element. Fields left out of the XML are skipped earlier and do not end it.
        child.name = nullptr;
        if (!writeField(d, f, o, w))
            return false;
    }
    if (d.opts.writeHookFn == nullptr)
        return true;
    // The hook may set attributes of any name.
    w.append = false;
    // Runs after the fields, so the hook finds the element complete and can replace what they
    // wrote. For a merged base class it runs before the derived fields, which then search for
    // names too, as w is shared.
    return d.opts.writeHookFn(o, w.element);
}

// Null when the pointer is empty or its node has no element; the callers turn both into the same
// "no element" step. The element still belongs to the node and must not be deleted.
TiXmlElement* elementOf(SafePointer<DomainXmlNode>& node)
{
    DomainXmlNode* n = node.get();
    return n ? n->element() : nullptr;
}

}  // namespace

// ---- the walker's public face ------------------------------------------------------

bool setCharArrayText(char* buffer, unsigned size, const char* text)
{
    if (text == nullptr || size == 0)
        return false;
    std::size_t length = std::strlen(text);
    // The closing zero needs a place too: a buffer of size 8 takes up to 7 characters. A text that
    // does not fit is refused as a whole, never cut, and the buffer keeps what it had.
    if (length >= size)
        return false;
    std::memcpy(buffer, text, length + 1);
    return true;
}

namespace {

bool writesAttribute(const FieldDesc& f)
{
    if (f.opts.childName)
        return false;  // an attribute of its own child
    switch (f.kind) {
    case Kind::IntArr:
    case Kind::U8Arr:
    case Kind::StrMap:
    case Kind::StrSet:
    case Kind::IntList:
    case Kind::StrList:
    case Kind::Obj:
    case Kind::List: return false;
    case Kind::Int:
    case Kind::Bool:
    case Kind::String:
    case Kind::Float:
    case Kind::Double:
    case Kind::U8:
    case Kind::U16:
    case Kind::I64Low32:
    case Kind::I64Text:
    case Kind::BoolInt:
    case Kind::FloatAsInt:
    case Kind::CharArr:
    case Kind::Bytes:
    case Kind::IntCsv: return !f.opts.noXml;
    }
    return false;
}

void collectAttributeNames(const FieldDesc* fields, unsigned count, DescFn base, const char* baseChildName,
                           std::vector<const char*>& names)
{
    // A base part with a child element of its own cannot clash with the names here, so only a
    // merged one is followed, up through its own bases.
    if (base && baseChildName == nullptr) {
        const ClassDesc& b = base();
        collectAttributeNames(b.fields, b.fieldCount, b.base, b.opts.baseChildName, names);
    }
    for (unsigned i = 0; i < count; ++i) {
        if (writesAttribute(fields[i]))
            names.push_back(fields[i].xml);
    }
}

}  // namespace

bool attributeNamesDistinct(const FieldDesc* fields, unsigned count, DescFn base, const char* baseChildName)
{
    std::vector<const char*> names;
    collectAttributeNames(fields, count, base, baseChildName, names);
    // Names count even if their fields may write nothing for some objects, so true holds for any
    // object of the class. Comparing each pair is quadratic, and the result is meant to be kept
    // rather than asked for per write.
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (std::size_t k = i + 1; k < names.size(); ++k) {
            if (std::strcmp(names[i], names[k]) == 0)
                return false;
        }
    }
    return true;
}

const FieldDesc* findBaseField(DescFn base, const char* member)
{
    // Starts at the nearest base and climbs, so a member name that occurs in several bases means
    // the one closest to the derived class. The pointer returned leads into that base's own table.
    for (; base; base = base().base) {
        const ClassDesc& b = base();
        for (unsigned i = 0; i < b.fieldCount; ++i) {
            if (std::strcmp(b.fields[i].member, member) == 0)
                return &b.fields[i];
        }
    }
    return nullptr;
}

void resolveBaseDefs(ClassDesc& d)
{
    for (const FieldDesc*& f : d.baseDefFields)
        f = nullptr;
    for (unsigned k = 0; k < d.opts.baseDefCount; ++k) {
        d.baseDefFields[k] = findBaseField(d.base, d.opts.baseDefs[k].member);
        if (d.baseDefFields[k])
            continue;
        // A wrong member name is a mistake in the description itself, so the program stops here.
        // applyBaseDefs can therefore use the resolved pointers without testing them.
        std::fprintf(stderr, "%s: .baseDef(\"%s\") names no member of its base classes\n", d.className,
                     d.opts.baseDefs[k].member);
        std::abort();
    }
}

void applyBaseDefs(const ClassDesc& d, BaseDomain& o)
{
    for (unsigned k = 0; k < d.opts.baseDefCount; ++k) {
        const BaseDef& v = d.opts.baseDefs[k];
        FieldDesc f = *d.baseDefFields[k];
        // storeDefault prefers the value for the missing case where there is one, so it is
        // switched off in this copy to let the derived class's default through. The base's own
        // description stays as it is.
        f.opts.hasMissing = false;
        f.opts.hasDef = true;
        f.opts.idef = v.i;
        f.opts.ddef = v.d;
        f.opts.sdef = v.s;
        storeDefault(f, o);
    }
}

bool writeObject(const ClassDesc& d, const BaseDomain& o, TiXmlElement& e)
{
    step(d, Step::Write, &o);
    // Appending needs both conditions: the class's names differ from one another, and the element
    // brings no attribute along that one of them could repeat.
    AttributeWriter w{e, d.distinctAttributes && e.FirstAttribute() == nullptr};
    return writeObjectInto(d, o, w);
}

namespace {

// The base part of an object of a derived class; false only for a required
// base child that is missing.
bool readBasePart(const ClassDesc& d, const TiXmlElement& e, BaseDomain& o)
{
    const ClassDesc& base = d.base();
    if (d.opts.baseChildName == nullptr) {
        // The result of a merged base read is dropped: a base that fails part way keeps what it
        // has read, and the derived fields are read all the same.
        readObject(base, e, o);
        return true;
    }
    const TiXmlElement* c = childNamed(e, d.opts.baseChildName);
    if (c)
        readObject(base, *c, o);
    return c != nullptr || !d.opts.baseChildNeeded;
}

}  // namespace

bool readObject(const ClassDesc& d, const TiXmlElement& e, BaseDomain& o)
{
    // Normally the base is read before the derived fields; a class can instead name a member after
    // which it is to be read. This matters when base and derived fields, or the hooks, depend on
    // what has been set already.
    const char* const baseAfter = d.base ? d.opts.baseAfterName : nullptr;
    if (d.base && baseAfter == nullptr && !readBasePart(d, e, o))
        return false;
    step(d, Step::Read, &o);
    AttributeCursor cursor(e);
    ChildOfFields child;
    for (unsigned i = 0; i < d.fieldCount; ++i) {
        const HotField& h = d.hot[i];
        if (h.plain) {
            // readField's walk for a plain field, from the packed record.
            child.name = nullptr;
            // Storing a plain value cannot fail, so only a missing attribute under a strict rule
            // ends the read here. The full description is fetched just for that case.
            if (const char* text = cursor.find(e, h.xml, h.xmlLength))
                storePlain(h.kind, h.addr(o), text);
            else if (!readMissing(d, d.fields[h.index], o))
                return false;
        } else {
            const FieldDesc& f = d.fields[h.index];
            if (f.opts.noXml)
                continue;
            if (f.opts.childName && !f.opts.noRead) {
                if (!readChildField(d, f, e, o, child))
                    return false;
            } else {
                child.name = nullptr;
                if (!readField(d, f, e, o, cursor))
                    return false;
            }
        }
        // Reports the index in the declared table, not the position in the walk. Fields left out
        // of the XML cause no step.
        step(d, Step::FieldRead, &o, h.index);
        if (baseAfter && std::strcmp(d.fields[h.index].member, baseAfter) == 0 && !readBasePart(d, e, o))
            return false;
    }
    // The read hook comes last, when the fields and the base part are in place, and it can still
    // reject the object; what has been read into o is not undone.
    if (d.opts.readHookFn && !d.opts.readHookFn(e, o))
        return false;
    return true;
}

bool writeVector(const ClassDesc& d, const void* vec, TiXmlElement& e)
{
    step(d, Step::ListWrite, nullptr, d.vecSize(vec));
    for (std::size_t i = 0, n = d.vecSize(vec); i < n; ++i) {
        TiXmlElement* item = new TiXmlElement(itemElement(d));
        // An item that fails is deleted and ends the list, with the items before it left in e.
        // ListWritten is then not reported, so the hook cannot count on it after each ListWrite.
        if (!writeObject(d, d.vecAt(vec, i), *item)) {
            delete item;
            return false;
        }
        e.LinkEndChild(item);
    }
    step(d, Step::ListWritten);
    return true;
}

bool readVector(const ClassDesc& d, const TiXmlElement* e, void* vec)
{
    if (e == nullptr) {
        step(d, Step::ListReadNoElement);
        return false;
    }
    step(d, Step::ListRead);
    std::size_t count = 0;
    for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
        ++count;
    const std::size_t first = d.vecSize(vec);
    // Room for all the children is made in one go, and new items go behind those already there.
    // With 2 items present and 5 children, the vector grows to 7 and filling starts at 2.
    d.vecResize(vec, first + count);
    std::size_t i = first;
    for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement(), ++i) {
        step(d, Step::ListItemRead, nullptr, i - first);
        if (!readObject(d, *c, d.vecAtMut(vec, i))) {
            // Also drops the room made for items not reached: if the third child in that example
            // fails, i is 4 and the two old and two new items remain. A caller that wants all or
            // nothing must read into a separate vector.
            d.vecResize(vec, i);  // the items before the failing one stay
            return false;
        }
    }
    return true;
}

bool writeOne(const ClassDesc& d, const BaseDomain& o, SafePointer<DomainXmlNode>& node)
{
    TiXmlElement* e = elementOf(node);
    if (e == nullptr) {
        step(d, Step::WriteNoElement, &o);
        return false;
    }
    return writeObject(d, o, *e);
}

bool readOne(const ClassDesc& d, SafePointer<DomainXmlNode>& node, BaseDomain& o)
{
    TiXmlElement* e = elementOf(node);
    if (e == nullptr) {
        step(d, Step::ReadNoElement, &o);
        return false;
    }
    return readObject(d, *e, o);
}

bool writeList(const ClassDesc& d, const void* vec, SafePointer<DomainXmlNode>& node)
{
    TiXmlElement* e = elementOf(node);
    if (e == nullptr) {
        step(d, Step::ListWriteNoElement);
        return false;
    }
    return writeVector(d, vec, *e);
}

bool readList(const ClassDesc& d, SafePointer<DomainXmlNode>& node, void* vec)
{
    return readVector(d, elementOf(node), vec);
}

bool entryWrite(const ClassDesc& d, const BaseDomain& o, SafePointer<DomainXmlNode>& node)
{
    bool isList = false;
    if (!checkDomainType(o, d.typeId, isList))
        return false;
    if (!isList)
        return writeOne(d, o, node);
    // The check above has established that o is a list object, which the cast relies on. const is
    // cast away because listElements takes a mutable list; the elements are only read.
    DomainContainer& list = const_cast<DomainContainer&>(static_cast<const DomainContainer&>(o));
    return writeList(d, d.listElements(list), node);
}

namespace {

// A list object's elements replaced by what read gives, only when it succeeds.
template <class Read>
bool readListObject(const ClassDesc& d, BaseDomain& o, Read read)
{
    void* elements = d.listElements(static_cast<DomainContainer&>(o));
    if (d.vecSize(elements) == 0) {
        // Nothing to keep (a list object just made for a body, say): read in
        // place, and emptied again when the read fails.
        if (read(elements))
            return true;
        d.vecResize(elements, 0);
        return false;
    }
    // readVector adds to what it is given and leaves a partial result when it fails, so a list
    // with content is read aside and swapped in only on success.
    void* fresh = d.vecNew();
    const bool ok = read(fresh);
    if (ok)
        d.vecSwap(d.listElements(static_cast<DomainContainer&>(o)), fresh);
    d.vecDelete(fresh);
    return ok;
}

}  // namespace

bool entryRead(const ClassDesc& d, SafePointer<DomainXmlNode>& node, BaseDomain& o)
{
    bool isList = false;
    if (!checkDomainType(o, d.typeId, isList))
        return false;
    if (!isList)
        return readOne(d, node, o);
    return readListObject(d, o, [&](void* fresh) { return readList(d, node, fresh); });
}

bool entryReadElement(const ClassDesc& d, const TiXmlElement& e, BaseDomain& o)
{
    bool isList = false;
    if (!checkDomainType(o, d.typeId, isList))
        return false;
    if (!isList)
        return readObject(d, e, o);
    return readListObject(d, o, [&](void* fresh) { return readVector(d, &e, fresh); });
}

struct CachedAnswer {
    std::atomic<signed char> value{-1};  // -1 until worked out, then 0 or 1
};

CachedAnswer* makeCachedAnswer()
{
    return new CachedAnswer();  // one per class, kept for the process
}

bool textWritable(const ClassDesc& d)
{
    // Descriptions never change once built: the answer is worked out once
    // per class (by whichever thread asks first) and read without a lock.
    signed char known = d.textWritable->value.load(std::memory_order_relaxed);
    if (known < 0) {
        std::vector<const ClassDesc*> seen;
        // Only the class that was asked about gets an answer stored. The classes met on the way do
        // not, since a true given for one of them may have been provisional.
        known = walkTextWritable(d, seen) ? 1 : 0;
        d.textWritable->value.store(known, std::memory_order_relaxed);
    }
    return known == 1;
}

bool entryWriteText(const ClassDesc& d, const BaseDomain& o, const char* name, unsigned depth,
                    std::string& text)
{
    bool isList = false;
    if (!checkDomainType(o, d.typeId, isList))
        return false;
    // False above means only a wrong type: from here on nothing can fail, and nothing checks that
    // the class suits this path. The caller has to have asked textWritable first.
    XmlTextOut out(text);
    if (!isList) {
        textObject(d, o, name, depth, out);
        return true;
    }
    DomainContainer& list = const_cast<DomainContainer&>(static_cast<const DomainContainer&>(o));
    const void* vec = d.listElements(list);
    const std::size_t n = d.vecSize(vec);
    step(d, Step::ListWrite, nullptr, n);
    out.openElement(name, depth);
    if (n == 0) {
        out.endEmptyElement();
    } else {
        out.endStartTag();
        // The first item tells roughly how long the whole list prints: one
        // allocation instead of a string that doubles its way there.
        const std::size_t start = text.size();
        const char* item = itemElement(d);
        textObject(d, d.vecAt(vec, 0), item, depth + 1, out);
        if (n > 1) {
            // Text still held by the writer has to reach the string before its size says anything
            // about the first item.
            out.flush();
            const std::size_t first = text.size() - start;
            // The test is made by division so that the product cannot overflow, and it skips very
            // large estimates. The reserve adds an eighth for longer items: 80 items after a first
            // one of 200 bytes ask for 200 * 91 = 18200 bytes.
            if (first < (std::size_t(1) << 30) / n)
                text.reserve(start + first * (n + n / 8 + 1));
        }
        for (std::size_t i = 1; i < n; ++i)
            textObject(d, d.vecAt(vec, i), item, depth + 1, out);
        out.closeElement(name, depth);
    }
    step(d, Step::ListWritten);
    return true;
}

namespace {

// A field the walks can take from its packed record alone: one attribute of
// a scalar kind, written and read, with no rule of its own.
bool plainField(const FieldDesc& f)
{
    switch (f.kind) {
    case Kind::Int:
    case Kind::Bool:
    case Kind::String:
    case Kind::Float:
    case Kind::Double:
    case Kind::U8:
    case Kind::U16:
    case Kind::I64Low32:
    case Kind::I64Text:
    case Kind::BoolInt:
    case Kind::FloatAsInt: break;
    case Kind::CharArr:
    case Kind::IntCsv:
    case Kind::Bytes:
    case Kind::IntArr:
    case Kind::U8Arr:
    case Kind::StrSet:
    case Kind::IntList:
    case Kind::StrList:
    case Kind::StrMap:
    case Kind::Obj:
    case Kind::List: return false;
    }
    const FieldOpts& o = f.opts;
    // Each of these options needs code that the packed path leaves out, so any new option that
    // changes how a scalar is read or written has to be added here too. Default values and
    // messages do not count, as readMissing fetches the full description.
    return !o.noXml && !o.noRead && !o.nonEmpty && !o.floatText && o.filterFn == nullptr &&
           o.childName == nullptr;
}

}  // namespace

const HotField* makeHotFields(const FieldDesc* fields, const unsigned short* order, unsigned count)
{
    // Built once per class at its first use and kept for the process.
    HotField* hot = new HotField[count + 1];
    for (unsigned i = 0; i < count; ++i) {
        const FieldDesc& f = fields[order[i]];
        // The records lie in XML order, and order[i] is kept in each as the way back to the full
        // description, which messages, defaults and the hook's index need.
        hot[i] = HotField{f.xml, f.addr, f.xmlLength, order[i], f.kind, plainField(f), f.xmlPlain};
    }
    return hot;
}

const unsigned short* makeXmlOrder(const FieldDesc* fields, unsigned count)
{
    // Built once per class at its first use and kept for the process.
    unsigned short* order = new unsigned short[count + 1];
    unsigned n = 0;
    std::vector<bool> placed(count, false);
    for (unsigned i = 0; i < count; ++i) {
        // Fields without an anchor keep their declared order and form the start; the others are
        // put in among them below.
        if (fields[i].opts.afterName)
            continue;
        order[n++] = (unsigned short)i;
        placed[i] = true;
    }
    // Move every .after() member behind its anchor; anchors may be movers.
    for (bool progress = true; progress && n < count;) {
        // A mover can be placed only once its anchor has been, so the passes repeat as long as one
        // of them placed something. A chain such as C after B and B after A is resolved in any
        // declared order.
        progress = false;
        for (unsigned i = 0; i < count; ++i) {
            if (placed[i])
                continue;
            for (unsigned k = 0; k < n; ++k) {
                if (std::strcmp(fields[order[k]].member, fields[i].opts.afterName) != 0)
                    continue;
                // Shifts the tail up by one to open the slot right behind the anchor. Movers with
                // the same anchor therefore end up in reverse: with B and C both after A, B is
                // placed first and C then goes between them, giving A, C, B.
                for (unsigned m = n; m > k + 1; --m)
                    order[m] = order[m - 1];
                order[k + 1] = (unsigned short)i;
                ++n;
                placed[i] = progress = true;
                break;
            }
        }
    }
    for (unsigned i = 0; i < count; ++i) {
        if (!placed[i])
            order[n++] = (unsigned short)i;  // anchors in a circle (unknown ones do not build)
    }
    return order;
}

}  // namespace dom
