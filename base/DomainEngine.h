#pragma once

// The data-model engine: every data class of the model is written as ONE
// description (its fields with their XML names and what is special about
// them); this header turns it into the C++ data class, its list object and its
// <Name>Xml mapping class. One generic walker (DomainEngine.cpp) does every
// write and read by walking the class's field table at run time.
//
// A description, in a header:
//
//   #define HostNetwork_FIELDS(F)  (one field per line, lines joined by "\")
//       F(Int,    NetId,   "NetId")
//       F(Bool,   DHCP,    "DHCP")
//       F(String, LocalIp, "LocalIp", .keep())
//
//   class HostNetwork : public BaseDomain {
//       DOMAIN_MEMBERS(HostNetwork, BaseDomain)
//   };
//   DOMAIN_XML_CLASS(HostNetwork)
//
// and the class's name in its library's class list (see DomainImpl.h). Each
// field line is F(kind, member, "xml name" [, options]); the options are a
// chain of the FieldOpts words below. DOMAIN_MEMBERS takes class options as a
// chain of ClassOpts words after the base; the type id comes from
// base/DomainTypeIds.h by the class's name.

#include <array>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/BaseDomain.h"
#include "base/DomainTypeIds.h"
#include "base/DomainXmlNode.h"

class TiXmlElement;

namespace dom {

struct ClassDesc;
typedef const ClassDesc& (*DescFn)();

// ---- How a field is read when its attribute is missing -------------------
enum class Read : unsigned char {
    Reset,    // the field becomes 0/false/empty (the usual rule)
    Keep,     // the field keeps its value
    Default,  // the field becomes the description's default (.def)
    Strict    // a message is printed and the per-object read answers false
};
// Form of the message printed for a missing attribute.
enum class Msg : unsigned char {
    Inherit,   // the class's form (ClassOpts::msg)
    None,      // nothing
    Property,  // "getProperty get <name> failed \n"
    Class      // "<Class>Xml::parseDomainXmlNode get <name> failed \n"
};
// Nested object read.
enum class ObjRead : unsigned char {
    Present,           // missing child: unchanged; stored only when its read succeeds
    Required,          // missing child or failed read: the read answers false
    RequiredTolerant,  // missing child: false; a failed nested read leaves the field, read goes on
    Reset,             // a default object read from the child (or nothing) is stored every time
    WhenSibling,       // read as Present only when the element has a child named .sibling()
    Skip               // never read
};
// Nested list read.
enum class ListRead : unsigned char {
    Replace,             // a fresh list replaces the field whatever happened
    ReplaceWhenPresent,  // missing container: unchanged; stored only when the read succeeds
    Required,            // missing container or failed read: false, field unchanged
    Optional,            // missing container or failed read: field unchanged, read goes on
    Skip,                // never read
    RequiredWhenPresent  // missing container: unchanged, read goes on; failed read: false, unchanged
};
// Lists of plain values.
enum class ValuesRead : unsigned char {
    KeepWhenEmpty,    // replaced only when the container holds at least one item
    FailWhenMissing,  // a missing container fails the read; else as KeepWhenEmpty
    Strict,           // as FailWhenMissing, and an item without its value fails the read
                      // with the list left as it was
    FixedCount,       // the list always holds .count() values: item i's value, or 0/empty
    Replace           // always replaced by what is read: a missing container or one without
                      // items empties it, an item without its value gives 0/empty
};

// Options of one field, as a chain: .keep().msg(Msg::Property) ...
struct FieldOpts {
    Read read = Read::Reset;
    Msg msgForm = Msg::Inherit;
    const char* msgText = nullptr;  // printed name where it differs from the attribute
    bool hasDef = false;
    long long idef = 0;
    double ddef = 0;
    const char* sdef = nullptr;
    bool hasMissing = false;  // .whenMissing(): its own value for Read::Default
    long long imiss = 0;
    double dmiss = 0;
    const char* smiss = nullptr;
    bool noXml = false;       // member takes part in copy only
    bool nonEmpty = false;    // attribute or container written only when not empty
    bool noRead = false;      // written, never read
    bool writeEmpty = false;  // list container always written without items
    bool noWrapper = false;   // list items stand directly in the element
    bool guarded = false;     // a failed nested write fails the write
    bool listMsgs = false;    // the three nested-list messages
    ObjRead obj = ObjRead::Present;
    ListRead list = ListRead::Replace;
    ValuesRead values = ValuesRead::KeepWhenEmpty;
    const char* itemName = nullptr;  // item element (lists, value lists, maps)
    const char* wrapperName = nullptr;
    const char* siblingName = nullptr;
    const char* keyName = nullptr;    // map: attribute of the key
    const char* valueName = nullptr;  // map: attribute of the value
    const char* nodeConst = nullptr;  // "NODE_..." text of the missing-list message
    const char* afterName = nullptr;  // written right after this member
    int fixedCount = 0;
    int (*filterFn)(int) = nullptr;  // an int member's rule: every value stored passes it
    bool floatText = false;          // an Int read from a float text (.fromFloat)
    // A scalar held as an attribute of a child element of the object
    // (.inChild): consecutive fields naming the same child share one element.
    const char* childName = nullptr;
    const char* childMissingText = nullptr;  // printed once when that child is missing
    const char* attrMissingText = nullptr;   // printed when the attribute is missing in it
    bool childNeeded = false;                // .childRequired()
    // The name in "parseDomainXmlNode obj<name> failed\n" of a failed list read.
    const char* readMsgName = nullptr;

    constexpr FieldOpts keep() const
    {
        FieldOpts o = *this;
        o.read = Read::Keep;
        return o;
    }
    constexpr FieldOpts strict() const
    {
        FieldOpts o = *this;
        o.read = Read::Strict;
        return o;
    }
    // Missing attribute: the constructor's default (.def), or the value given.
    constexpr FieldOpts missingDefault() const
    {
        FieldOpts o = *this;
        o.read = Read::Default;
        return o;
    }
    constexpr FieldOpts whenMissing(int v) const { return whenMissingValue(v, double(v), nullptr); }
    constexpr FieldOpts whenMissing(long long v) const { return whenMissingValue(v, double(v), nullptr); }
    constexpr FieldOpts whenMissing(bool v) const { return whenMissingValue(v ? 1 : 0, 0, nullptr); }
    constexpr FieldOpts whenMissing(double v) const { return whenMissingValue((long long)v, v, nullptr); }
    constexpr FieldOpts whenMissing(const char* v) const { return whenMissingValue(0, 0, v); }
    constexpr FieldOpts whenMissingValue(long long i, double d, const char* text) const
    {
        FieldOpts o = *this;
        o.read = Read::Default;
        o.hasMissing = true;
        o.imiss = i;
        o.dmiss = d;
        o.smiss = text;
        return o;
    }
    constexpr FieldOpts msg(Msg m) const
    {
        FieldOpts o = *this;
        o.msgForm = m;
        return o;
    }
    constexpr FieldOpts msgName(const char* n) const
    {
        FieldOpts o = *this;
        o.msgText = n;
        return o;
    }
    constexpr FieldOpts def(int v) const
    {
        FieldOpts o = *this;
        o.hasDef = true;
        o.idef = v;
        o.ddef = v;
        return o;
    }
    constexpr FieldOpts def(long long v) const
    {
        FieldOpts o = *this;
        o.hasDef = true;
        o.idef = v;
        o.ddef = double(v);
        return o;
    }
    constexpr FieldOpts def(bool v) const
    {
        FieldOpts o = *this;
        o.hasDef = true;
        o.idef = v ? 1 : 0;
        return o;
    }
    constexpr FieldOpts def(double v) const
    {
        FieldOpts o = *this;
        o.hasDef = true;
        o.ddef = v;
        o.idef = (long long)v;
        return o;
    }
    constexpr FieldOpts def(const char* v) const
    {
        FieldOpts o = *this;
        o.hasDef = true;
        o.sdef = v;
        return o;
    }
    constexpr FieldOpts noXmlForm() const
    {
        FieldOpts o = *this;
        o.noXml = true;
        return o;
    }
    constexpr FieldOpts onlyNonEmpty() const
    {
        FieldOpts o = *this;
        o.nonEmpty = true;
        return o;
    }
    constexpr FieldOpts writeOnly() const
    {
        FieldOpts o = *this;
        o.noRead = true;
        o.obj = ObjRead::Skip;
        o.list = ListRead::Skip;
        return o;
    }
    constexpr FieldOpts emptyContainer() const
    {
        FieldOpts o = *this;
        o.writeEmpty = true;
        return o;
    }
    constexpr FieldOpts unwrapped() const
    {
        FieldOpts o = *this;
        o.noWrapper = true;
        return o;
    }
    constexpr FieldOpts guardedWrite() const
    {
        FieldOpts o = *this;
        o.guarded = true;
        return o;
    }
    constexpr FieldOpts listMessages() const
    {
        FieldOpts o = *this;
        o.listMsgs = true;
        return o;
    }
    constexpr FieldOpts nodeName(const char* n) const
    {
        FieldOpts o = *this;
        o.nodeConst = n;
        return o;
    }
    // A nested list whose failed read (a missing container included) prints
    // "parseDomainXmlNode obj<name> failed\n" and nothing else: no line for the
    // missing container, none on writing. With .listMessages() it names that
    // line of the three.
    constexpr FieldOpts listReadMessage(const char* name) const
    {
        FieldOpts o = *this;
        o.readMsgName = name;
        return o;
    }
    constexpr FieldOpts objRead(ObjRead r) const
    {
        FieldOpts o = *this;
        o.obj = r;
        return o;
    }
    constexpr FieldOpts listRead(ListRead r) const
    {
        FieldOpts o = *this;
        o.list = r;
        return o;
    }
    constexpr FieldOpts valuesRead(ValuesRead r) const
    {
        FieldOpts o = *this;
        o.values = r;
        return o;
    }
    constexpr FieldOpts count(int n) const
    {
        FieldOpts o = *this;
        o.values = ValuesRead::FixedCount;
        o.fixedCount = n;
        return o;
    }
    constexpr FieldOpts item(const char* n) const
    {
        FieldOpts o = *this;
        o.itemName = n;
        return o;
    }
    constexpr FieldOpts wrapper(const char* n) const
    {
        FieldOpts o = *this;
        o.wrapperName = n;
        return o;
    }
    constexpr FieldOpts sibling(const char* n) const
    {
        FieldOpts o = *this;
        o.siblingName = n;
        o.obj = ObjRead::WhenSibling;
        return o;
    }
    constexpr FieldOpts keyValue(const char* k, const char* v) const
    {
        FieldOpts o = *this;
        o.keyName = k;
        o.valueName = v;
        return o;
    }
    constexpr FieldOpts after(const char* member) const
    {
        FieldOpts o = *this;
        o.afterName = member;
        return o;
    }
    // An Int member whose setter computes: every value stored (setter, XML
    // read, the value of a missing attribute) is rule(value), so the member
    // always satisfies the rule and copies keep it.
    constexpr FieldOpts filter(int (*rule)(int)) const
    {
        FieldOpts o = *this;
        o.filterFn = rule;
        return o;
    }
    // An Int member read as a float text ("2.9" -> 2, "-1.5" -> -1), cut
    // toward zero and saturated to the int range (NaN and text that is no
    // number give 0); written as an int.
    constexpr FieldOpts fromFloat() const
    {
        FieldOpts o = *this;
        o.floatText = true;
        return o;
    }
    // The member travels as an attribute of the child element named child
    // (made when the first of consecutive fields naming it is written, found
    // by name when read). Read: a missing child prints its .childMissing()
    // text once and gives every field of the child 0/false/empty; a missing
    // attribute prints its .attrMissing() text and gives 0/false/empty.
    constexpr FieldOpts inChild(const char* child) const
    {
        FieldOpts o = *this;
        o.childName = child;
        return o;
    }
    // Texts of the two messages of .inChild(); in each, the last "%s" stands
    // for the name of the object's element and an earlier "%s" for the
    // child's name. The names are put in as they are, never read as a format.
    constexpr FieldOpts childMissing(const char* text) const
    {
        FieldOpts o = *this;
        o.childMissingText = text;
        return o;
    }
    constexpr FieldOpts attrMissing(const char* text) const
    {
        FieldOpts o = *this;
        o.attrMissingText = text;
        return o;
    }
    // With .inChild(): a missing child fails the read at this field (after
    // its .childMissing() text, if any), the fields before it stored.
    constexpr FieldOpts childRequired() const
    {
        FieldOpts o = *this;
        o.childNeeded = true;
        return o;
    }
};

// A constructor value that a derived class gives a member of its described
// base (named by its member name), in place of the base's own default. Only
// the default constructor sets it; a read of a missing attribute still
// follows the base member's own rule.
struct BaseDef {
    const char* member;
    long long i;
    double d;
    const char* s;
};

// The steps of the mapping operations at which a class's console hook
// (ClassOpts::consoleHook) is called, wherever the class is written or read:
// alone, in a list, or nested in another class.
enum class Step : unsigned char {
    WriteNoElement,      // per-object write into an empty node (it answers false)
    Write,               // an object about to be written into an element
    ReadNoElement,       // per-object read from an empty node (it answers false)
    Read,                // an object about to be read from an element
    FieldRead,           // index: the field (declaration order) just read
    ListWriteNoElement,  // list write into an empty node (it answers false)
    ListWrite,           // a list about to be written; index: its item count
    ListWritten,         // every item of the list written
    ListReadNoElement,   // list read without an element (it answers false)
    ListRead,            // a list about to be read
    ListItemRead         // index: the child element about to be read, from 0
};
typedef void (*ConsoleHook)(Step step, const BaseDomain* object, std::size_t index);

// Options of a class, as a chain after the type id of DOMAIN_MEMBERS.
struct ClassOpts {
    static constexpr unsigned kMaxBaseDefs = 4;

    // Registered name (the element of a single object); default: the class
    // name. The items of a list are named by the class name all the same.
    const char* elementName = nullptr;
    const char* listItemName = nullptr;   // item element of the class's list write; default: class name
    Msg msgForm = Msg::None;              // message form of every attribute
    bool debugChannel = false;            // messages to debugPrint level 3, not the console
    bool strictWriteFlag = false;         // a failed attribute set fails the write
    const char* baseChildName = nullptr;  // base part written into its own child
    bool baseChildNeeded = false;         // .baseChildRequired()
    const char* baseAfterName = nullptr;  // .baseReadAfter()
    bool (*writeHookFn)(const BaseDomain&, TiXmlElement&) = nullptr;  // after the fields
    bool (*readHookFn)(const TiXmlElement&, BaseDomain&) = nullptr;   // after the fields
    ConsoleHook consoleHookFn = nullptr;                              // lines at the steps
    BaseDef baseDefs[kMaxBaseDefs] = {};
    unsigned baseDefCount = 0;
    bool baseDefOverflow = false;  // more .baseDef() than kMaxBaseDefs: the build refuses it

    constexpr ClassOpts element(const char* n) const
    {
        ClassOpts o = *this;
        o.elementName = n;
        return o;
    }
    constexpr ClassOpts msg(Msg m) const
    {
        ClassOpts o = *this;
        o.msgForm = m;
        return o;
    }
    // The element name of each item that the class's list write makes, where
    // it is neither the class name nor the registered name.
    constexpr ClassOpts listItem(const char* n) const
    {
        ClassOpts o = *this;
        o.listItemName = n;
        return o;
    }
    constexpr ClassOpts viaDebugPrint() const
    {
        ClassOpts o = *this;
        o.debugChannel = true;
        return o;
    }
    constexpr ClassOpts strictWrite() const
    {
        ClassOpts o = *this;
        o.strictWriteFlag = true;
        return o;
    }
    constexpr ClassOpts baseChild(const char* n) const
    {
        ClassOpts o = *this;
        o.baseChildName = n;
        return o;
    }
    // With .baseChild(): a missing base child fails the read before anything
    // is read (the base part's own answer is not looked at), and a base part
    // whose write fails is not appended and fails the write.
    constexpr ClassOpts baseChildRequired() const
    {
        ClassOpts o = *this;
        o.baseChildNeeded = true;
        return o;
    }
    // The base part is read right after the member named (the fields before
    // it first), not before the fields; the write order stays. A name that
    // is no field of the class does not build.
    constexpr ClassOpts baseReadAfter(const char* member) const
    {
        ClassOpts o = *this;
        o.baseAfterName = member;
        return o;
    }
    constexpr ClassOpts writeHook(bool (*f)(const BaseDomain&, TiXmlElement&)) const
    {
        ClassOpts o = *this;
        o.writeHookFn = f;
        return o;
    }
    constexpr ClassOpts readHook(bool (*f)(const TiXmlElement&, BaseDomain&)) const
    {
        ClassOpts o = *this;
        o.readHookFn = f;
        return o;
    }
    constexpr ClassOpts consoleHook(ConsoleHook f) const
    {
        ClassOpts o = *this;
        o.consoleHookFn = f;
        return o;
    }
    constexpr ClassOpts baseDef(const char* member, int v) const
    {
        return baseDefValue(member, v, double(v), nullptr);
    }
    constexpr ClassOpts baseDef(const char* member, bool v) const
    {
        return baseDefValue(member, v ? 1 : 0, 0, nullptr);
    }
    constexpr ClassOpts baseDef(const char* member, double v) const
    {
        return baseDefValue(member, (long long)v, v, nullptr);
    }
    constexpr ClassOpts baseDef(const char* member, const char* v) const
    {
        return baseDefValue(member, 0, 0, v);
    }
    constexpr ClassOpts baseDefValue(const char* member, long long i, double d, const char* text) const
    {
        ClassOpts o = *this;
        if (o.baseDefCount == kMaxBaseDefs) {
            o.baseDefOverflow = true;
            return o;
        }
        o.baseDefs[o.baseDefCount++] = BaseDef{member, i, d, text};
        return o;
    }
};

// ---- Member kinds ---------------------------------------------------------
enum class Kind : unsigned char {
    Int,
    Bool,
    String,
    Float,
    Double,
    U8,
    U16,         // carried as int, cut to their low bits on read
    I64Low32,    // 64-bit, carried as the signed int of its low 32 bits
    I64Text,     // 64-bit, carried as decimal text
    BoolInt,     // bool carried as 1/0; reads true when the low 8 bits are not 0
    FloatAsInt,  // float carried as int
    CharArr,     // fixed char array; its setter refuses over-long text
    IntArr,      // fixed int array carried as a list of values
    U8Arr,       // fixed byte array carried as a list of int values
    Bytes,       // byte buffer carried as Base64, written only when not empty
    StrMap,      // ordered string map: container of key/value items
    StrSet,      // ordered string set: container of items
    IntList,
    StrList,  // lists of plain values: container of items
    IntCsv,   // int list carried as one comma-joined attribute
    Obj,      // nested data object
    List      // nested list of data objects
};

template <class T, Kind K>
struct ValueKind {
    typedef T type;
    typedef T get_type;
    typedef T set_type;
    static constexpr Kind kind = K;
    static constexpr DescFn nested() { return nullptr; }
    static constexpr unsigned size() { return 0; }
    static constexpr T init(const FieldOpts& o) { return o.hasDef ? T(o.idef) : T(); }
    static T get(const T& v) { return v; }
    static void set(T& m, T v) { m = v; }
};
template <class T, Kind K>
struct RefKind {
    typedef T type;
    typedef const T& get_type;
    typedef const T& set_type;
    static constexpr Kind kind = K;
    static constexpr DescFn nested() { return nullptr; }
    static constexpr unsigned size() { return 0; }
    static T init(const FieldOpts&) { return T(); }
    static const T& get(const T& v) { return v; }
    static void set(T& m, const T& v) { m = v; }
};

typedef ValueKind<int, Kind::Int> Int;
typedef ValueKind<bool, Kind::Bool> Bool;
typedef ValueKind<unsigned char, Kind::U8> U8;
typedef ValueKind<unsigned short, Kind::U16> U16;
typedef ValueKind<long long, Kind::I64Low32> I64Low32;
typedef ValueKind<long long, Kind::I64Text> I64Text;
typedef ValueKind<bool, Kind::BoolInt> BoolInt;
struct Float : ValueKind<float, Kind::Float> {
    static constexpr float init(const FieldOpts& o) { return o.hasDef ? float(o.ddef) : 0.0f; }
};
struct FloatAsInt : ValueKind<float, Kind::FloatAsInt> {
    static constexpr float init(const FieldOpts& o) { return o.hasDef ? float(o.ddef) : 0.0f; }
};
struct Double : ValueKind<double, Kind::Double> {
    static constexpr double init(const FieldOpts& o) { return o.hasDef ? o.ddef : 0.0; }
};
struct String : RefKind<std::string, Kind::String> {
    static std::string init(const FieldOpts& o) { return o.sdef ? std::string(o.sdef) : std::string(); }
};
typedef RefKind<std::vector<unsigned char>, Kind::Bytes> Bytes;
typedef RefKind<std::map<std::string, std::string>, Kind::StrMap> StrMap;
typedef RefKind<std::set<std::string>, Kind::StrSet> StrSet;
typedef RefKind<std::vector<int>, Kind::IntList> IntList;
typedef RefKind<std::vector<std::string>, Kind::StrList> StrList;
typedef RefKind<std::vector<int>, Kind::IntCsv> IntCsv;

// Fixed array of N ints, carried as a list of values.
template <unsigned N>
struct IntArr : RefKind<std::array<int, N>, Kind::IntArr> {
    static constexpr unsigned size() { return N; }
    static std::array<int, N> init(const FieldOpts&) { return std::array<int, N>(); }
};

// Fixed array of N bytes, carried as a list of int values.
template <unsigned N>
struct U8Arr : RefKind<std::array<unsigned char, N>, Kind::U8Arr> {
    static constexpr unsigned size() { return N; }
    static std::array<unsigned char, N> init(const FieldOpts&) { return std::array<unsigned char, N>(); }
};

// Zero-terminated text of at most N-1 characters in N bytes.
template <unsigned N>
struct CharArr {
    typedef std::array<char, N> type;
    typedef const char* get_type;
    typedef const char* set_type;
    static constexpr Kind kind = Kind::CharArr;
    static constexpr DescFn nested() { return nullptr; }
    static constexpr unsigned size() { return N; }
    static type init(const FieldOpts& o)
    {
        type t = type();
        if (o.sdef)
            setText(t.data(), N, o.sdef);
        return t;
    }
    static const char* get(const type& v) { return v.data(); }
    // Refuses a null or over-long text with false and keeps the old content.
    static bool set(type& m, const char* v) { return setText(m.data(), N, v); }
    static bool setText(char* buffer, unsigned size, const char* text);
};
bool setCharArrayText(char* buffer, unsigned size, const char* text);
template <unsigned N>
bool CharArr<N>::setText(char* buffer, unsigned size, const char* text)
{
    return setCharArrayText(buffer, size, text);
}

// Nested data object of class T.
template <class T>
struct Obj : RefKind<T, Kind::Obj> {
    static constexpr DescFn nested() { return &T::domainDesc; }
};
// Nested list of data objects of class T.
template <class T>
struct List : RefKind<std::vector<T>, Kind::List> {
    static constexpr DescFn nested() { return &T::domainDesc; }
};

// The value a setter of kind K stores: an Int member's .filter() rule
// applied, any other value as given.
template <class K>
typename K::set_type filtered(typename K::set_type value, int (*rule)(int))
{
    if constexpr (K::kind == Kind::Int) {
        return rule ? rule(value) : value;
    } else {
        static_cast<void>(rule);
        return value;
    }
}

// ---- The tables the walker reads --------------------------------------------
// Length of a text, and whether it prints without escaping, worked out when
// the description is built (the names of a description never change).
constexpr unsigned short textLength(const char* text)
{
    unsigned short n = 0;
    while (text[n] != '\0')
        ++n;
    return n;
}
constexpr bool plainText(const char* text)
{
    for (; *text != '\0'; ++text) {
        const char c = *text;
        if (c < 0x20 || c > 0x7e || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'')
            return false;
    }
    return true;
}

struct FieldDesc {
    const char* member;
    const char* xml;
    Kind kind;
    unsigned size;
    void* (*addr)(BaseDomain&);
    DescFn nested;
    FieldOpts opts;
    unsigned short xmlLength;  // textLength(xml)
    bool xmlPlain;             // plainText(xml)
};

// What the walks read of a field whose value is one attribute with no rule
// of its own (plain): packed and in XML order, so that a class's plain
// fields share a few cache lines instead of taking several each. Any other
// field is walked through its full description (index).
struct HotField {
    const char* xml;
    void* (*addr)(BaseDomain&);
    unsigned short xmlLength;
    unsigned short index;  // into ClassDesc::fields
    Kind kind;
    bool plain;
    bool xmlPlain;
};

// A fact about a class worked out on first use and kept for the process.
struct CachedAnswer;

struct ClassDesc {
    const char* className;
    const char* elementName;
    int typeId;
    const FieldDesc* fields;
    unsigned fieldCount;
    const unsigned short* order;  // XML order: indexes into fields
    const HotField* hot;          // the fields in XML order, packed
    CachedAnswer* textWritable;   // textWritable(), once worked out
    DescFn base;                  // null: BaseDomain
    ClassOpts opts;
    // The attribute names the fields write into the object's element (the
    // base part's too, unless it has its own child) are all different.
    bool distinctAttributes;
    // The base fields that .baseDef() names, in its order (resolved once).
    const FieldDesc* baseDefFields[ClassOpts::kMaxBaseDefs];
    // Operations on the class and on a std::vector of it.
    BaseDomain* (*create)();
    bool (*readTemp)(const ClassDesc&, const TiXmlElement*, BaseDomain& target, bool assignAlways);
    std::size_t (*vecSize)(const void* vec);
    const BaseDomain& (*vecAt)(const void* vec, std::size_t index);
    BaseDomain& (*vecAtMut)(void* vec, std::size_t index);
    BaseDomain& (*vecEmplace)(void* vec);  // a default element appended
    void (*vecResize)(void* vec, std::size_t count);
    void* (*vecNew)();
    void (*vecDelete)(void* vec);
    void (*vecSwap)(void* a, void* b);
    void* (*listElements)(DomainContainer& list);
};

// Whether every .after() of these fields names one of them; a description
// whose .after() names no member is refused at build time (DOMAIN_CLASS_IMPL).
constexpr bool sameText(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}
// Whether member (null: none asked) is one of these fields.
constexpr bool fieldNamed(const FieldDesc* fields, unsigned count, const char* member)
{
    if (member == nullptr)
        return true;
    for (unsigned i = 0; i < count; ++i) {
        if (sameText(fields[i].member, member))
            return true;
    }
    return false;
}
constexpr bool afterAnchorsKnown(const FieldDesc* fields, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        if (fields[i].opts.afterName == nullptr)
            continue;
        bool found = false;
        for (unsigned k = 0; k < count && !found; ++k)
            found = k != i && sameText(fields[k].member, fields[i].opts.afterName);
        if (!found)
            return false;
    }
    return true;
}

// Whether the attribute names written into one element by these fields and
// by the base chain (unless the base part has a child of its own) differ.
bool attributeNamesDistinct(const FieldDesc* fields, unsigned count, DescFn base, const char* baseChildName);

// The base field named member, searched up the base chain; null when none.
const FieldDesc* findBaseField(DescFn base, const char* member);
// Sets the .baseDef() values of the class on a freshly constructed object.
void applyBaseDefs(const ClassDesc& desc, BaseDomain& object);

// ---- The walker ---------------------------------------------------------------
// Per-object write and read on a bare element (used by nesting and hooks).
bool writeObject(const ClassDesc& desc, const BaseDomain& object, TiXmlElement& element);
bool readObject(const ClassDesc& desc, const TiXmlElement& element, BaseDomain& object);
// List write: one item element per entry, named desc.className (also where
// the registered name differs) unless the class names its items (.listItem).
bool writeVector(const ClassDesc& desc, const void* vec, TiXmlElement& element);
// List read: every child element, appended to vec; null element: false.
bool readVector(const ClassDesc& desc, const TiXmlElement* element, void* vec);

// The six mapping operations on a node handle; an empty handle answers false.
bool writeOne(const ClassDesc& desc, const BaseDomain& object, SafePointer<DomainXmlNode>& node);
bool readOne(const ClassDesc& desc, SafePointer<DomainXmlNode>& node, BaseDomain& object);
bool writeList(const ClassDesc& desc, const void* vec, SafePointer<DomainXmlNode>& node);
bool readList(const ClassDesc& desc, SafePointer<DomainXmlNode>& node, void* vec);
bool entryWrite(const ClassDesc& desc, const BaseDomain& object, SafePointer<DomainXmlNode>& node);
bool entryRead(const ClassDesc& desc, SafePointer<DomainXmlNode>& node, BaseDomain& object);
// entryRead from an element rather than a node that holds it.
bool entryReadElement(const ClassDesc& desc, const TiXmlElement& element, BaseDomain& object);

// Printing without a tree. A class is text-writable when neither it nor
// anything it nests (base part, objects, lists) has a write hook, a field
// whose write can fail (bytes), values in child elements of their own
// (.inChild) or attribute names that repeat; its objects
// can then be printed straight from the description. entryWriteText appends
// to text what entryWrite into a new node named name gives when that node is
// printed depth levels down (appendDomainXmlNodeText), with the same console
// lines in the same order; false, text unchanged, when object is neither of
// the class nor a list of it. Only for text-writable classes.
bool textWritable(const ClassDesc& desc);
bool entryWriteText(const ClassDesc& desc, const BaseDomain& object, const char* name, unsigned depth,
                    std::string& text);

// The mapping class of data class T: the two entry points of IDomainXml and
// the per-object and list operations under both names used in the model.
template <class T>
class DomainXmlOf : public IDomainXml {
public:
    // Final: what a class does beyond its fields is said by its class hooks,
    // so that it holds wherever the class is written or read.
    bool createDomainXmlNode(const BaseDomain& object, SafePointer<DomainXmlNode>& node) final
    {
        return entryWrite(T::domainDesc(), object, node);
    }
    bool parseDomainXmlNode(SafePointer<DomainXmlNode>& node, BaseDomain& object) final
    {
        return entryRead(T::domainDesc(), node, object);
    }
    bool parseDomainXmlElement(TiXmlElement& element, BaseDomain& object) final
    {
        return entryReadElement(T::domainDesc(), element, object);
    }
    bool appendDomainXmlText(const BaseDomain& object, const std::string& name, unsigned depth,
                             std::string& text) final
    {
        if (textWritable(T::domainDesc()))
            return entryWriteText(T::domainDesc(), object, name.c_str(), depth, text);
        return IDomainXml::appendDomainXmlText(object, name, depth, text);
    }
    // The four steps under the names of the mapping classes.
    bool setProperty(const T& object, SafePointer<DomainXmlNode>& node)
    {
        return writeOne(T::domainDesc(), object, node);
    }
    bool getProperty(SafePointer<DomainXmlNode>& node, T& object)
    {
        return readOne(T::domainDesc(), node, object);
    }
    bool setPropertyList(const std::vector<T>& list, SafePointer<DomainXmlNode>& node)
    {
        return writeList(T::domainDesc(), &list, node);
    }
    bool getPropertyList(SafePointer<DomainXmlNode>& node, std::vector<T>& list)
    {
        return readList(T::domainDesc(), node, &list);
    }
    // Per-object write and read.
    bool createDomainXmlNode(const T& object, SafePointer<DomainXmlNode>& node)
    {
        return writeOne(T::domainDesc(), object, node);
    }
    bool parseDomainXmlNode(SafePointer<DomainXmlNode>& node, T& object)
    {
        return readOne(T::domainDesc(), node, object);
    }
    // List write (items named by the class name) and list read (every
    // child element, appended; the given vector is never cleared).
    bool createDomainXmlNode(const std::vector<T>& list, SafePointer<DomainXmlNode>& node)
    {
        return writeList(T::domainDesc(), &list, node);
    }
    bool parseDomainXmlNode(SafePointer<DomainXmlNode>& node, std::vector<T>& list)
    {
        return readList(T::domainDesc(), node, &list);
    }
    bool createDomainXmlNodeList(const std::vector<T>& list, SafePointer<DomainXmlNode>& node)
    {
        return writeList(T::domainDesc(), &list, node);
    }
    bool parseDomainXmlNodeList(SafePointer<DomainXmlNode>& node, std::vector<T>& list)
    {
        return readList(T::domainDesc(), node, &list);
    }
};

// Whether getter is BaseDomain::getTypeId itself: a member named TypeId would
// give its class a getTypeId that hides it, and the class's list object would
// then take the member's value for its element type id.
constexpr bool isBaseTypeIdGetter(int (BaseDomain::*)() const)
{
    return true;
}
template <class Getter>
constexpr bool isBaseTypeIdGetter(Getter)
{
    return false;
}

template <class B>
struct BaseOf {
    static DescFn desc() { return &B::domainDesc; }
    static constexpr bool hasMember(const char* member) { return B::domainHasMember(member); }
};
template <>
struct BaseOf<BaseDomain> {
    static DescFn desc() { return nullptr; }
    static constexpr bool hasMember(const char*) { return false; }
};

}  // namespace dom

// ---- Macros that turn a description into C++ -------------------------------

#define DOMAIN_MEMBER_DECL_(K, Name, Xml, ...)                                \
public:                                                                       \
    dom::K::get_type get##Name() const                                        \
    {                                                                         \
        return dom::K::get(m_##Name);                                         \
    }                                                                         \
    auto set##Name(dom::K::set_type value)                                    \
    {                                                                         \
        constexpr int (*rule)(int) = (dom::FieldOpts() __VA_ARGS__).filterFn; \
        return dom::K::set(m_##Name, dom::filtered<dom::K>(value, rule));     \
    }                                                                         \
                                                                              \
private:                                                                      \
    dom::K::type m_##Name = dom::K::init(dom::FieldOpts() __VA_ARGS__);

#define DOMAIN_MEMBER_EQ_(K, Name, Xml, ...) &&m_##Name == other.m_##Name
#define DOMAIN_MEMBER_NAMED_(K, Name, Xml, ...) || dom::sameText(#Name, member)

// Inside the class body: members, accessors, constructors, assignment and
// the hooks of the engine. Base is BaseDomain or another described class.
#define DOMAIN_MEMBERS(Name, Base, ...)                                                                   \
public:                                                                                                   \
    typedef Base DomainBase;                                                                              \
    static const int TYPE_ID = dom::type_id::Name;                                                        \
    static constexpr dom::ClassOpts domainClassOpts()                                                     \
    {                                                                                                     \
        return dom::ClassOpts() __VA_ARGS__;                                                              \
    }                                                                                                     \
    /* Whether the class or a described base has a member of that name. */                                \
    static constexpr bool domainHasMember(const char* member)                                             \
    {                                                                                                     \
        return false Name##_FIELDS(DOMAIN_MEMBER_NAMED_) || dom::BaseOf<Base>::hasMember(member);         \
    }                                                                                                     \
    static constexpr bool domainBaseDefsKnown()                                                           \
    {                                                                                                     \
        for (unsigned k = 0; k < domainClassOpts().baseDefCount; ++k) {                                   \
            if (!dom::BaseOf<Base>::hasMember(domainClassOpts().baseDefs[k].member))                      \
                return false;                                                                             \
        }                                                                                                 \
        return true;                                                                                      \
    }                                                                                                     \
    Name()                                                                                                \
    {                                                                                                     \
        typeId = TYPE_ID;                                                                                 \
        static_assert(!domainClassOpts().baseDefOverflow, #Name ": too many .baseDef()");                 \
        static_assert(domainBaseDefsKnown(), #Name ": a .baseDef() names no member of its base classes"); \
        if constexpr (domainClassOpts().baseDefCount != 0) {                                              \
            dom::applyBaseDefs(domainDesc(), *this);                                                      \
        }                                                                                                 \
    }                                                                                                     \
    /* Copies and moves go through the assignment, so that they take every  */                            \
    /* member the assignment takes, hand-written ones included, and keep    */                            \
    /* the class's own type id.                                             */                            \
    Name(const Name& other) : Base()                                                                      \
    {                                                                                                     \
        *this = other;                                                                                    \
        typeId = TYPE_ID;                                                                                 \
    }                                                                                                     \
    Name(Name&& other) noexcept : Base()                                                                  \
    {                                                                                                     \
        *this = std::move(other);                                                                         \
        typeId = TYPE_ID;                                                                                 \
    }                                                                                                     \
    Name& operator=(const Name&) = default;                                                               \
    Name& operator=(Name&&) = default;                                                                    \
    ~Name() override;                                                                                     \
    static const dom::ClassDesc& domainDesc();                                                            \
    static BaseDomain* domainCreate();                                                                    \
    static DomainContainer* domainCreateList();                                                           \
    static IDomainXml* domainCreateXml();                                                                 \
    Name##_FIELDS(DOMAIN_MEMBER_DECL_) static_assert(                                                     \
        dom::isBaseTypeIdGetter(&Name::getTypeId),                                                        \
        #Name ": a member named TypeId hides the type id; name it otherwise");                            \
                                                                                                          \
public:

// Inside the class body, where the class compares all its members.
#define DOMAIN_EQUALITY(Name)                                                  \
    bool operator==(const Name& other) const                                   \
    {                                                                          \
        return DomainBase::operator==(other) Name##_FIELDS(DOMAIN_MEMBER_EQ_); \
    }                                                                          \
    bool operator!=(const Name& other) const                                   \
    {                                                                          \
        return !(*this == other);                                              \
    }

// After the class: its mapping class <Name>Xml.
#define DOMAIN_XML_CLASS(Name)                        \
    extern template class dom::DomainXmlOf<Name>;     \
    class Name##Xml : public dom::DomainXmlOf<Name> { \
    public:                                           \
        ~Name##Xml() override;                        \
    };
