#pragma once

// The analysis libraries a device has: a version and, per library, its id,
// whether it is enabled, the picture size it analyses and how many regions
// and functions it runs. Each library travels as a "LIB" child whose picture
// size sits in its own "Resolution" child and whose counts sit in "Common".
// A read without "Version" fails and keeps the libraries; every other value
// a library lacks takes a fixed default, reported on the console, and a
// missing "Resolution" or "Common" child reads as one without attributes.

#include "base/DomainEngine.h"
#include "model/device/LanguagesModes.h"

bool intelligenceLibInfoWriteLibs(const BaseDomain& object, TiXmlElement& element);
bool intelligenceLibInfoReadLibs(const TiXmlElement& element, BaseDomain& object);

#define IntelligenceLibInfo_FIELDS(F)     \
    F(Int, Version, "Version", .strict()) \
    F(List<LibCommonAbility>, LibCommonAbilityList, "LIB", .noXmlForm())
class IntelligenceLibInfo : public BaseDomain {
    DOMAIN_MEMBERS(IntelligenceLibInfo, BaseDomain,
                   .writeHook(&intelligenceLibInfoWriteLibs).readHook(&intelligenceLibInfoReadLibs))
};
DOMAIN_XML_CLASS(IntelligenceLibInfo)

// clang-format off
#define ANALYTICS_LIBRARY_CLASSES(X) X(IntelligenceLibInfo)
// clang-format on
