#pragma once

// The mapping class shape of the command bodies. A list of bodies travels as
// the registered name followed by "List" (given by the caller), and each of
// its items is named after the body class itself, with its leading "Et"
// ("EtVideoStreamReq" under "VideoStreamReqList"), while a single body is
// written under the registered name without "Et". Everything else is the
// common mapping of the data-model engine.

#include <vector>

#include "base/DomainEngine.h"

// Writes every element of vec (a std::vector of desc's class) into node's
// element as one child named desc.className, in order. False for an empty
// node or at the first item whose write fails; children written before stay.
bool writeBodyItems(const dom::ClassDesc& desc, const void* vec, SafePointer<DomainXmlNode>& node);

template <class T>
class EtBodyXmlOf : public dom::DomainXmlOf<T> {
public:
    using dom::DomainXmlOf<T>::createDomainXmlNode;

    bool createDomainXmlNode(const BaseDomain& object, SafePointer<DomainXmlNode>& node) override
    {
        bool isList = false;
        if (!checkDomainType(object, T::TYPE_ID, isList)) return false;
        if (!isList) return dom::writeOne(T::domainDesc(), object, node);
        return writeBodyItems(T::domainDesc(), &static_cast<const DomainVectorContainer<T>&>(object).elements, node);
    }
    bool createDomainXmlNode(const std::vector<T>& list, SafePointer<DomainXmlNode>& node)
    {
        return writeBodyItems(T::domainDesc(), &list, node);
    }
    bool createDomainXmlNodeList(const std::vector<T>& list, SafePointer<DomainXmlNode>& node)
    {
        return writeBodyItems(T::domainDesc(), &list, node);
    }
};

// After a body class described for the engine: its mapping class <Name>Xml.
#define ET_BODY_XML_CLASS(Name)                            \
    extern template class dom::DomainXmlOf<Name>;          \
    class Name##Xml : public EtBodyXmlOf<Name> {           \
    public:                                                \
        ~Name##Xml() override;                             \
    };
