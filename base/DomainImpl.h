/*
 * Turns a class's field list into one ClassDesc, a table of data and function pointers through
 * which code that does not know the class can create, read and store its objects.
 * DOMAIN_CLASS_IMPL expands the list into a static array of rows, checks it at compile time and
 * passes it to makeClassDesc when domainDesc() is first called. makeClassDesc works out the orders
 * and base links, then fills in the ClassOps<T> functions, which cast untyped arguments back to T.
 * Those casts are unchecked, so a description must be used only with objects, vectors and lists of
 * its own class.
 */
#pragma once

// Definitions behind DomainEngine.h descriptions. Include in the .cpp of a
// group of classes only. A group header lists its classes once:
//
//   #define NETWORK_HOST_CLASSES(X) X(HostNetwork)
//
// its .cpp makes them:          NETWORK_HOST_CLASSES(DOMAIN_CLASS_IMPL)
// and the library's table hands them to the registry:
//                               NETWORK_HOST_CLASSES(DOMAIN_CLASS_INFO)

#include <utility>

#include "base/DomainEngine.h"

namespace dom {

// Builds the XML order (declaration order, then every .after() member moved
// behind its anchor) once per class.
const unsigned short* makeXmlOrder(const FieldDesc* fields, unsigned count);
// Takes the finished result of makeXmlOrder as order, so the two calls cannot be swapped.
const HotField* makeHotFields(const FieldDesc* fields, const unsigned short* order, unsigned count);
CachedAnswer* makeCachedAnswer();

// Finds the base fields that the class's .baseDef() values name. A name that
// no base member has does not build (DOMAIN_MEMBERS asserts it); should one
// get here all the same, it is reported and the process stops.
void resolveBaseDefs(ClassDesc& desc);

// Each void* must be the address of a std::vector of exactly this T. A vector of a base or derived
// class is an unrelated type, even though its elements are related.
template <class T>
struct ClassOps {
    static BaseDomain* create() { return new T(); }
    static DomainContainer* createList() { return new DomainVectorContainer<T>(); }
    static bool readTemp(const ClassDesc& desc, const TiXmlElement* element, BaseDomain& target,
                         bool assignAlways);
    static std::size_t vecSize(const void* vec) { return static_cast<const std::vector<T>*>(vec)->size(); }
    static const BaseDomain& vecAt(const void* vec, std::size_t index)
    {
        // There is no range check: index must be below vecSize(vec). Reach the next element by
        // another call, not by stepping the returned reference's address, since a T may be larger
        // than a BaseDomain.
        return (*static_cast<const std::vector<T>*>(vec))[index];
    }
    static BaseDomain& vecAtMut(void* vec, std::size_t index)
    {
        return (*static_cast<std::vector<T>*>(vec))[index];
    }
    // Growth goes through resize alone, so each class instantiates one
    // vector growth path.
    static BaseDomain& vecEmplace(void* vec)
    {
        std::vector<T>& v = *static_cast<std::vector<T>*>(vec);
        // A vector of 3 grows to 4 and the new element at index 3 is returned. Growth may
        // reallocate, so references obtained earlier from vecAt, vecAtMut or vecEmplace may no
        // longer be valid.
        v.resize(v.size() + 1);
        return v.back();
    }
    // A smaller count destroys the elements at the end; a larger one adds default-constructed
    // ones.
    static void vecResize(void* vec, std::size_t count) { static_cast<std::vector<T>*>(vec)->resize(count); }
    static void* vecNew() { return new std::vector<T>(); }
    // The cast back is what makes the element destructors run; deleting a void* is undefined. Pass
    // only what vecNew of the same class returned.
    static void vecDelete(void* vec) { delete static_cast<std::vector<T>*>(vec); }
    static void vecSwap(void* a, void* b)
    {
        // Exchanges the buffers without copying or moving an element, so references to elements
        // stay valid but now belong to the other vector.
        static_cast<std::vector<T>*>(a)->swap(*static_cast<std::vector<T>*>(b));
    }
    static void* listElements(DomainContainer& list)
    {
        return &static_cast<DomainVectorContainer<T>&>(list).elements;
    }
};

// Reads into a fresh T, so values the target held before cannot mix with those read, and a failed
// read leaves the target untouched unless assignAlways is set.
template <class T>
bool ClassOps<T>::readTemp(const ClassDesc& desc, const TiXmlElement* element, BaseDomain& target,
                           bool assignAlways)
{
    T temp;
    // A null element counts as a failed read and leaves temp in its default state.
    bool ok = element != nullptr && readObject(desc, *element, temp);
    // With assignAlways, a null element resets the target to a default T, and a failed readObject
    // hands over whatever it had stored in temp. The result is still false in both cases.
    if (ok || assignAlways)
        static_cast<T&>(target) = std::move(temp);
    return ok;
}

// Keeps the fields pointer rather than a copy, so the array must live as long as the description;
// domainDesc() passes a static one. count leaves out the closing null row.
template <class T>
ClassDesc makeClassDesc(const char* className, const FieldDesc* fields, unsigned count)
{
    ClassOpts opts = T::domainClassOpts();
    ClassDesc d;
    d.className = className;
    // DOMAIN_CLASS_INFO applies the same fallback to the registered name, so change both together.
    d.elementName = opts.elementName ? opts.elementName : className;
    d.typeId = T::TYPE_ID;
    d.fields = fields;
    d.fieldCount = count;
    d.order = makeXmlOrder(fields, count);
    d.hot = makeHotFields(fields, d.order, count);
    d.textWritable = makeCachedAnswer();
    // Must be set before the two steps below: the attribute check receives it, and resolveBaseDefs
    // looks up base members through d.
    d.base = BaseOf<typename T::DomainBase>::desc();
    d.opts = opts;
    d.distinctAttributes = attributeNamesDistinct(fields, count, d.base, opts.baseChildName);
    resolveBaseDefs(d);
    d.create = &ClassOps<T>::create;
    d.readTemp = &ClassOps<T>::readTemp;
    d.vecSize = &ClassOps<T>::vecSize;
    d.vecAt = &ClassOps<T>::vecAt;
    d.vecEmplace = &ClassOps<T>::vecEmplace;
    d.vecAtMut = &ClassOps<T>::vecAtMut;
    d.vecResize = &ClassOps<T>::vecResize;
    d.vecNew = &ClassOps<T>::vecNew;
    d.vecDelete = &ClassOps<T>::vecDelete;
    d.vecSwap = &ClassOps<T>::vecSwap;
    d.listElements = &ClassOps<T>::listElements;
    return d;
}

}  // namespace dom

// Makes one FieldDesc row, ending in a comma so that rows can follow one another up to the null
// row in DOMAIN_CLASS_IMPL. The extra arguments are pasted straight after FieldOpts(), so they
// must be chained calls such as .after(). Self must name the class where the macro expands, and a
// field called speed needs a member m_speed. Three fields give an array of four rows and a count
// of 3; a class without fields still has one row and a count of 0.
#define DOMAIN_FIELD_DESC_(K, Name, Xml, ...)                                          \
    {#Name,                                                                            \
     Xml,                                                                              \
     dom::K::kind,                                                                     \
     dom::K::size(),                                                                   \
     [](BaseDomain& object) -> void* { return &static_cast<Self&>(object).m_##Name; }, \
     dom::K::nested(),                                                                 \
     dom::FieldOpts() __VA_ARGS__,                                                     \
     dom::textLength(Xml),                                                             \
     dom::plainText(Xml)},

// Defines everything of one described class that is not inline.
#define DOMAIN_CLASS_IMPL(Name)                                                                         \
    Name::~Name() {}                                                                                    \
    Name##Xml::~Name##Xml() {}                                                                          \
    template class dom::DomainXmlOf<Name>;                                                              \
    BaseDomain* Name::domainCreate()                                                                    \
    {                                                                                                   \
        return new Name();                                                                              \
    }                                                                                                   \
    DomainContainer* Name::domainCreateList()                                                           \
    {                                                                                                   \
        return new DomainVectorContainer<Name>();                                                       \
    }                                                                                                   \
    IDomainXml* Name::domainCreateXml()                                                                 \
    {                                                                                                   \
        return new Name##Xml();                                                                         \
    }                                                                                                   \
    const dom::ClassDesc& Name::domainDesc()                                                            \
    {                                                                                                   \
        using Self [[maybe_unused]] = Name; /* a class may describe no field of its own */              \
        static constexpr dom::FieldDesc fields[] = {Name##_FIELDS(DOMAIN_FIELD_DESC_){                  \
            nullptr, nullptr, dom::Kind::Int, 0, nullptr, nullptr, dom::FieldOpts(), 0, true}};         \
        static_assert(dom::afterAnchorsKnown(fields, unsigned(sizeof(fields) / sizeof(fields[0]) - 1)), \
                      #Name ": an .after() names no member of the class");                              \
        static_assert(dom::fieldNamed(fields, unsigned(sizeof(fields) / sizeof(fields[0]) - 1),         \
                                      Name::domainClassOpts().baseAfterName),                           \
                      #Name ": .baseReadAfter() names no member of the class");                         \
        static const dom::ClassDesc desc =                                                              \
            dom::makeClassDesc<Name>(#Name, fields, unsigned(sizeof(fields) / sizeof(fields[0]) - 1));  \
        return desc;                                                                                    \
    }

// One registry row: type id, registered name, the three factories and the
// description.
#define DOMAIN_CLASS_INFO(Name)                                                         \
    {Name::TYPE_ID,                                                                     \
     Name::domainClassOpts().elementName ? Name::domainClassOpts().elementName : #Name, \
     &Name::domainCreate,                                                               \
     &Name::domainCreateList,                                                           \
     &Name::domainCreateXml,                                                            \
     &Name::domainDesc},
