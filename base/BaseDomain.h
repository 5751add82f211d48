#pragma once

#include <vector>

#include "base/DomainXmlNode.h"
#include "base/SafePointer.h"

namespace dom {
struct ClassDesc;
}

// Type id of every list object; its element class's id is elementTypeId.
const int DOMAIN_LIST_TYPE_ID = 99999;

// Root of every data object. The concrete class of an object is told by its
// type id alone, which each class sets in every constructor and which never
// changes afterwards: copying builds a type id of 0 that the derived class
// overwrites with its own, and assignment copies nothing here, so a copy or an
// assigned object always carries the id of its own class. The destructor is
// the only virtual operation.
class BaseDomain {
public:
    BaseDomain() : typeId(0) {}
    BaseDomain(const BaseDomain&) : typeId(0) {}
    BaseDomain& operator=(const BaseDomain&) { return *this; }
    virtual ~BaseDomain();

    // True when both objects carry the same type id; nothing else compared.
    bool operator==(const BaseDomain& other) const { return typeId == other.typeId; }
    bool operator!=(const BaseDomain& other) const { return !(*this == other); }

    int& getTypeIdRef() { return typeId; }
    const int& getTypeIdRef() const { return typeId; }
    int getTypeId() const { return typeId; }

    // Whether the object is a list object (a DomainContainer). Told by the
    // list object's constructor, so a type id set by hand cannot fake it;
    // answered without a dynamic_cast on every write and read of a list.
    bool isListObject() const { return listObject_; }

protected:
    int typeId;

private:
    friend class DomainContainer;
    bool listObject_ = false;  // never copied: a copy is of the copying class
};

SAFE_POINTER_TYPE_NAME(BaseDomain);

// Root of every list object: type id 99999 and the element class's type id.
// List objects are never copied or assigned.
class DomainContainer : public BaseDomain {
public:
    DomainContainer() : elementTypeId(0)
    {
        typeId = DOMAIN_LIST_TYPE_ID;
        listObject_ = true;
    }
    DomainContainer(const DomainContainer&) = delete;
    DomainContainer& operator=(const DomainContainer&) = delete;
    ~DomainContainer() override;

    const int& getElementTypeIdRef() const { return elementTypeId; }
    int getElementTypeId() const { return elementTypeId; }

protected:
    int elementTypeId;
};

// The list object of data class T: its elements held by value, in order. An
// object of a subclass of T put into it keeps only its T part. Callers read
// and write elements directly.
template <class T>
class DomainVectorContainer : public DomainContainer {
public:
    DomainVectorContainer() { elementTypeId = T().getTypeId(); }
    explicit DomainVectorContainer(const std::vector<T>& items) : elements(items)
    {
        elementTypeId = T().getTypeId();
    }

    std::vector<T> elements;
};

// Root of every XML mapping class. Mapping objects hold no state. The root's
// own conversions do nothing and answer false.
class IDomainXml {
public:
    IDomainXml() = default;
    virtual ~IDomainXml();
    // Writes object (or every element of a list object) into node's element,
    // which the caller has created and named. True on success.
    virtual bool createDomainXmlNode(const BaseDomain& object, SafePointer<DomainXmlNode>& node);
    // Fills object (or replaces a list object's elements) from node's
    // element. True on success; a failed list read leaves the list unchanged.
    virtual bool parseDomainXmlNode(SafePointer<DomainXmlNode>& node, BaseDomain& object);
    // The same read from an element that no node holds (a document the
    // caller owns and keeps while this runs). By default the element is
    // lent to a node for parseDomainXmlNode.
    virtual bool parseDomainXmlElement(TiXmlElement& element, BaseDomain& object);
    // Appends the printed form of object as an element named name, depth
    // levels down (as appendDomainXmlNodeText prints it): true on success,
    // text unchanged on failure. By default a new node is written by
    // createDomainXmlNode and printed; a mapping may print directly.
    virtual bool appendDomainXmlText(const BaseDomain& object, const std::string& name, unsigned depth,
                                     std::string& text);
};

SAFE_POINTER_TYPE_NAME(IDomainXml);

// Answers whether object is of class expectedTypeId or a list object of that
// class (then isList is set). The first step of every mapping.
bool checkDomainType(const BaseDomain& object, int expectedTypeId, bool& isList);

// Mapping of type id 0 (BaseDomain itself) and of the BaseDomain part of every
// other class: transfers no field.
class BaseDomainXml : public IDomainXml {
public:
    bool createDomainXmlNode(const BaseDomain& object, SafePointer<DomainXmlNode>& node) override;
    bool parseDomainXmlNode(SafePointer<DomainXmlNode>& node, BaseDomain& object) override;

    // Per-object write and read: true when node holds a node; nothing moves.
    bool writeOne(const BaseDomain& object, SafePointer<DomainXmlNode>& node);
    bool readOne(SafePointer<DomainXmlNode>& node, BaseDomain& object);
    // List write: one empty child "BaseDomain" per element. List read: one
    // BaseDomain per child element of any name, appended.
    bool createDomainXmlNodeList(const std::vector<BaseDomain>& list, SafePointer<DomainXmlNode>& node);
    bool parseDomainXmlNodeList(SafePointer<DomainXmlNode>& node, std::vector<BaseDomain>& list);
};

// What a model library hands to the registry for one data class: its type
// id, registered (element) name, and factories for a new object, a new list
// object and a new mapping object (each owned by the caller; null where the
// class has none).
struct DomainClassInfo {
    int typeId;
    const char* name;
    BaseDomain* (*createObject)();
    DomainContainer* (*createList)();
    IDomainXml* (*createXml)();
    // The description of a class the data-model engine maps (with
    // createXml making its DomainXmlOf mapping), else null: the registry
    // then reads and writes objects of the class without a mapping object.
    const dom::ClassDesc& (*desc)() = nullptr;
};
