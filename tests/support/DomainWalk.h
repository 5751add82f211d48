/*
 * Two recursive walks over the same class description, each choosing by field kind how to treat
 * the raw member address. A round-trip test uses fill to give an object known values and, after
 * writing and reading it back, equal to find the first member that changed. Both visit the base
 * class's fields first, then the class's own in table order, and descend into nested objects and
 * list items through the nested description. The two switches have to agree on the C++ type behind
 * each kind. Nothing is kept between calls, so the same seed gives the same values again.
 */
#pragma once

// Test helpers that walk a described class's field table: fill every field
// with a value that differs from its default, and compare two objects field
// by field (nested objects and lists included). They let one table of classes
// stand for a round-trip test per class.

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/DomainEngine.h"

namespace walk {

// The accessor takes a non-const object, so the const is cast away here to let equal use it on its
// const arguments. Writing through the result is right only for an object that is not itself
// const, as in fill.
inline void* fieldAddr(const dom::FieldDesc& f, const BaseDomain& o)
{
    return f.addr(const_cast<BaseDomain&>(o));
}

// T must be the member's real type for the field's kind: the address arrives as void*, so the
// compiler can't catch a mismatch.
template <class T>
T& fieldAt(const dom::FieldDesc& f, const BaseDomain& o)
{
    return *static_cast<T*>(fieldAddr(f, o));
}

// Fills every field of o (of class d, base part included) from seed. Values
// stay inside what each kind carries, so a write and a read give them back.
// Every kind is listed: a new kind is a warning here until it is filled.
inline void fill(const dom::ClassDesc& d, BaseDomain& o, int seed)
{
    // The offset keeps inherited values apart from the class's own: with seed 1 the first own
    // field gets v = 11 and the first base field, filled with seed 101, gets v = 1011.
    if (d.base)
        fill(d.base(), o, seed + 100);
    for (unsigned i = 0; i < d.fieldCount; ++i) {
        const dom::FieldDesc& f = d.fields[i];
        // Skipped fields keep the value they had, and equal still compares them, so both objects
        // must start with the same value there.
        if (f.opts.noXml || f.opts.noRead)
            continue;  // copy-only and write-only members never come back
        // Each field of one class gets its own number, and for a seed of 0 or more it is never 0.
        // Nested classes take v as their seed, so values grow about tenfold with each level of
        // nesting.
        const int v = seed * 10 + int(i) + 1;
        switch (f.kind) {
        // A field with a filter stores the filter's result for v; the others get a negative
        // number, so the sign is tested too.
        case dom::Kind::Int: fieldAt<int>(f, o) = f.opts.filterFn ? f.opts.filterFn(v) : -v; break;
        case dom::Kind::Bool:
        case dom::Kind::BoolInt: fieldAt<bool>(f, o) = true; break;
        // Stays within 200 to 249 for a positive v, above the signed char range: v = 11 gives 211.
        case dom::Kind::U8: fieldAt<unsigned char>(f, o) = (unsigned char)(200 + v % 50); break;
        // For a positive v this is 60000 to 60999, which a signed 16-bit step would spoil.
        case dom::Kind::U16: fieldAt<unsigned short>(f, o) = (unsigned short)(60000 + v % 1000); break;
        // A small negative number fits in 32 bits, while the I64Text value below needs more than
        // 32.
        case dom::Kind::I64Low32: fieldAt<long long>(f, o) = -(long long)v; break;
        case dom::Kind::I64Text: fieldAt<long long>(f, o) = 10000000000LL + v; break;
        // The quarter, like the half for Double, is exact in binary, so equal can compare without
        // a tolerance.
        case dom::Kind::Float: fieldAt<float>(f, o) = 37.25f + float(v); break;
        case dom::Kind::Double: fieldAt<double>(f, o) = 2.5 + v; break;
        // The tail holds the five characters that XML escapes, so a missed or doubled escape shows
        // up as a difference.
        case dom::Kind::String: fieldAt<std::string>(f, o) = "t" + std::to_string(v) + " <&>\"'"; break;
        case dom::Kind::IntList: fieldAt<std::vector<int> >(f, o) = {v, -v, 0}; break;
        // The empty second entry checks that an empty string is kept as an item and not dropped.
        case dom::Kind::StrList:
            fieldAt<std::vector<std::string> >(f, o) = {"s" + std::to_string(v), ""};
            break;
        case dom::Kind::Obj: fill(f.nested(), *static_cast<BaseDomain*>(fieldAddr(f, o)), v); break;
        case dom::Kind::List: {
            // Both items are added to whatever the list already holds. Their seeds differ by one,
            // so swapped items are noticed: v = 11 gives first fields numbered 111 and 121.
            const dom::ClassDesc& item = f.nested();
            void* vec = fieldAddr(f, o);
            for (int k = 0; k < 2; ++k)
                fill(item, item.vecEmplace(vec), v + k);
            break;
        }
        // A whole number, so passing through an int loses nothing.
        case dom::Kind::FloatAsInt: fieldAt<float>(f, o) = float(-v); break;
        case dom::Kind::CharArr: {
            const std::string text = "c" + std::to_string(v);
            dom::setCharArrayText(static_cast<char*>(fieldAddr(f, o)), f.size, text.c_str());
            break;
        }
        case dom::Kind::IntArr: {
            int* values = static_cast<int*>(fieldAddr(f, o));
            for (unsigned k = 0; k < f.size; ++k)
                values[k] = v + int(k);
            break;
        }
        // Values wrap at 256, so v = 1011 starts the array at 243.
        case dom::Kind::U8Arr: {
            unsigned char* values = static_cast<unsigned char*>(fieldAddr(f, o));
            for (unsigned k = 0; k < f.size; ++k)
                values[k] = (unsigned char)(v + int(k));
            break;
        }
        case dom::Kind::Bytes: fieldAt<std::vector<unsigned char> >(f, o) = {1, 2, (unsigned char)v}; break;
        // Covers markup characters in a value and an empty value; the map orders the keys itself,
        // so "b" comes first.
        case dom::Kind::StrMap:
            fieldAt<std::map<std::string, std::string> >(f, o) = {{"k" + std::to_string(v), "x<&>"},
                                                                  {"b", ""}};
            break;
        case dom::Kind::StrSet: fieldAt<std::set<std::string> >(f, o) = {"s" + std::to_string(v), "a"}; break;
        case dom::Kind::IntCsv: fieldAt<std::vector<int> >(f, o) = {v, -v, 0}; break;
        }
    }
}

// Compares a and b field by field; the first difference goes to where.
inline bool equal(const dom::ClassDesc& d, const BaseDomain& a, const BaseDomain& b, std::string* where)
{
    // Returns false so that a case can report and leave in one statement; where may be null when
    // the caller needs no name. The name is that of the class whose table holds the field, not a
    // path from the outer object.
    auto differ = [&](const dom::FieldDesc& f) {
        if (where)
            *where = std::string(d.className) + "." + f.member;
        return false;
    };
    // Checked before any field, as the addresses taken below assume that both objects are of the
    // described class.
    if (a.getTypeId() != b.getTypeId()) {
        if (where)
            *where = std::string(d.className) + " type id";
        return false;
    }
    if (d.base && !equal(d.base(), a, b, where))
        return false;
    for (unsigned i = 0; i < d.fieldCount; ++i) {
        const dom::FieldDesc& f = d.fields[i];
        // There is no default case: a kind without one here would pass as equal.
        switch (f.kind) {
        case dom::Kind::Int:
            if (fieldAt<int>(f, a) != fieldAt<int>(f, b))
                return differ(f);
            break;
        case dom::Kind::Bool:
        case dom::Kind::BoolInt:
            if (fieldAt<bool>(f, a) != fieldAt<bool>(f, b))
                return differ(f);
            break;
        case dom::Kind::U8:
            if (fieldAt<unsigned char>(f, a) != fieldAt<unsigned char>(f, b))
                return differ(f);
            break;
        case dom::Kind::U16:
            if (fieldAt<unsigned short>(f, a) != fieldAt<unsigned short>(f, b))
                return differ(f);
            break;
        case dom::Kind::I64Low32:
        case dom::Kind::I64Text:
            if (fieldAt<long long>(f, a) != fieldAt<long long>(f, b))
                return differ(f);
            break;
        case dom::Kind::Float:
            if (fieldAt<float>(f, a) != fieldAt<float>(f, b))
                return differ(f);
            break;
        case dom::Kind::Double:
            if (fieldAt<double>(f, a) != fieldAt<double>(f, b))
                return differ(f);
            break;
        case dom::Kind::String:
            if (fieldAt<std::string>(f, a) != fieldAt<std::string>(f, b))
                return differ(f);
            break;
        case dom::Kind::IntList:
            if (fieldAt<std::vector<int> >(f, a) != fieldAt<std::vector<int> >(f, b))
                return differ(f);
            break;
        case dom::Kind::StrList:
            if (fieldAt<std::vector<std::string> >(f, a) != fieldAt<std::vector<std::string> >(f, b)) {
                return differ(f);
            }
            break;
        case dom::Kind::Obj:
            // The inner call has already put the nested member's name in where, so differ is not
            // called over it.
            if (!equal(f.nested(), *static_cast<const BaseDomain*>(fieldAddr(f, a)),
                       *static_cast<const BaseDomain*>(fieldAddr(f, b)), where)) {
                return false;
            }
            break;
        case dom::Kind::List: {
            const dom::ClassDesc& item = f.nested();
            const void* va = fieldAddr(f, a);
            const void* vb = fieldAddr(f, b);
            // Different lengths are reported as the list field itself, and the check keeps vecAt
            // within both lists in the loop below.
            if (item.vecSize(va) != item.vecSize(vb))
                return differ(f);
            for (std::size_t k = 0; k < item.vecSize(va); ++k) {
                if (!equal(item, item.vecAt(va, k), item.vecAt(vb, k), where))
                    return false;
            }
            break;
        }
        case dom::Kind::FloatAsInt:
            if (fieldAt<float>(f, a) != fieldAt<float>(f, b))
                return differ(f);
            break;
        case dom::Kind::CharArr:
        case dom::Kind::U8Arr:
            // All f.size bytes count, including those of a char array after its terminator.
            if (std::memcmp(fieldAddr(f, a), fieldAddr(f, b), f.size) != 0)
                return differ(f);
            break;
        case dom::Kind::IntArr:
            // Here f.size counts ints, not bytes, hence the multiplication.
            if (std::memcmp(fieldAddr(f, a), fieldAddr(f, b), f.size * sizeof(int)) != 0)
                return differ(f);
            break;
        case dom::Kind::Bytes:
            if (fieldAt<std::vector<unsigned char> >(f, a) != fieldAt<std::vector<unsigned char> >(f, b)) {
                return differ(f);
            }
            break;
        case dom::Kind::StrMap:
            if (fieldAt<std::map<std::string, std::string> >(f, a) !=
                fieldAt<std::map<std::string, std::string> >(f, b)) {
                return differ(f);
            }
            break;
        case dom::Kind::StrSet:
            if (fieldAt<std::set<std::string> >(f, a) != fieldAt<std::set<std::string> >(f, b))
                return differ(f);
            break;
        case dom::Kind::IntCsv:
            if (fieldAt<std::vector<int> >(f, a) != fieldAt<std::vector<int> >(f, b))
                return differ(f);
            break;
        }
    }
    // On success where is left as it was, so its text means something only after a false result.
    return true;
}

}  // namespace walk
