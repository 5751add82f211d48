/*
 * Applies DOMAIN_CLASS_IMPL to each listed record body; EtFileDataPack is not listed, so its
 * assignment and destructor are handwritten.
 */
#include "protocol/bodies_xml/EtRecordBodies.h"

#include "base/DomainImpl.h"

ET_RECORD_BODY_CLASSES(DOMAIN_CLASS_IMPL)

EtFileDataPack& EtFileDataPack::operator=(const EtFileDataPack& other)
{
    if (this == &other)
        return *this;
    m_Data = other.m_Data;
    m_Flag = other.m_Flag;
    return *this;
}

EtFileDataPack::~EtFileDataPack() {}
