/*
 * Turns the list of analysis library entries into "LIB" elements and back. The id and enable flag
 * sit on "LIB" itself, the video size in its child "Resolution" and the two counts in "Common".
 * Writer and reader take the attribute names from the same constants, which keeps both directions
 * in step. A read fills gaps with defaults, reports each on the console and still succeeds.
 */
#include "model/analytics/AnalysisLibrary.h"

#include <tinyxml.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/ConsoleSink.h"
#include "base/DomainImpl.h"
#include "base/XmlValue.h"

ANALYTICS_LIBRARY_CLASSES(DOMAIN_CLASS_IMPL)

namespace {

// One value of a "LIB" entry with what a read gives when it is missing.
struct LibValue {
    const char* attribute;
    // Serves flags too: readBool takes 0 as false and any other number as true.
    int missing;
    const char* missingLine;
};

const LibValue kId = {"ID", -1, "LibCommon get LibId Failed! Set Default Value -1 \n"};
const LibValue kEnable = {"enable", 0, "LibCommon get Enable Failed! Set Default Value false \n"};
const LibValue kWidth = {"videoWidth", 320, "LibCommon get VideoWidth Failed! Set Default Value 320 \n"};
const LibValue kHeight = {"videoHeight", 240, "LibCommon get VideoHeight Failed! Set Default Value 240 \n"};
const LibValue kRegions = {"totalAnalyseRegionNum", 0,
                           "LibCommon get TotalAnalyseRegionNum Failed! Set Default Value 0 \n"};
const LibValue kFunctions = {"MaxEnableFunsNum", 0,
                             "LibCommon get MaxEnableFunsNum Failed! Set Default Value 0 \n"};

// The int of value in element (null: an absent child, every value missing).
int readInt(const TiXmlElement* element, const LibValue& value)
{
    // An absent child takes the same path as an absent attribute, so a "LIB" without "Resolution"
    // prints two lines and reads as 320 by 240.
    const char* text = element ? element->Attribute(value.attribute) : nullptr;
    if (text == nullptr) {
        consoleWrite(value.missingLine);
        return value.missing;
    }
    // The default covers only a missing attribute; text that is present gets whatever parseInt
    // answers.
    return xmlvalue::parseInt(text);
}

bool readBool(const TiXmlElement& element, const LibValue& value)
{
    const char* text = element.Attribute(value.attribute);
    if (text == nullptr) {
        consoleWrite(value.missingLine);
        return value.missing != 0;
    }
    // Set before the call so that the flag has a value even if parseBool stores none.
    bool flag = false;
    xmlvalue::parseBool(text, &flag);
    return flag;
}

LibCommonAbility readLib(const TiXmlElement& lib)
{
    LibCommonAbility entry;
    entry.setLibId(readInt(&lib, kId));
    entry.setEnable(readBool(lib, kEnable));
    const TiXmlElement* resolution = lib.FirstChildElement("Resolution");
    entry.setVideoWidth(readInt(resolution, kWidth));
    entry.setVideoHeight(readInt(resolution, kHeight));
    const TiXmlElement* common = lib.FirstChildElement("Common");
    entry.setTotalAnalyseRegionNum(readInt(common, kRegions));
    entry.setMaxEnableFunsNum(readInt(common, kFunctions));
    return entry;
}

}  // namespace

bool intelligenceLibInfoWriteLibs(const BaseDomain& object, TiXmlElement& element)
{
    const IntelligenceLibInfo& info = static_cast<const IntelligenceLibInfo&>(object);
    for (const LibCommonAbility& entry : info.getLibCommonAbilityList()) {
        // LinkEndChild hands each new element to its parent, which then deletes it, so nothing is
        // freed here.
        TiXmlElement* lib = new TiXmlElement("LIB");
        lib->SetAttribute(kId.attribute, entry.getLibId());
        lib->SetAttribute(kEnable.attribute, entry.getEnable() ? "true" : "false");
        TiXmlElement* resolution = new TiXmlElement("Resolution");
        resolution->SetAttribute(kWidth.attribute, entry.getVideoWidth());
        resolution->SetAttribute(kHeight.attribute, entry.getVideoHeight());
        lib->LinkEndChild(resolution);
        TiXmlElement* common = new TiXmlElement("Common");
        common->SetAttribute(kRegions.attribute, entry.getTotalAnalyseRegionNum());
        common->SetAttribute(kFunctions.attribute, entry.getMaxEnableFunsNum());
        lib->LinkEndChild(common);
        element.LinkEndChild(lib);
    }
    return true;
}

bool intelligenceLibInfoReadLibs(const TiXmlElement& element, BaseDomain& object)
{
    // Entries are gathered apart in document order and stored in one step; two with the same id
    // are both kept.
    std::vector<LibCommonAbility> libs;
    for (const TiXmlElement* lib = element.FirstChildElement("LIB"); lib;
         lib = lib->NextSiblingElement("LIB"))
        libs.push_back(readLib(*lib));
    // Finding no "LIB" is reported but is no failure: the empty list below still replaces the
    // entries held before.
    if (libs.empty()) {
        consoleWrite(
            "IntelligenceAnalyseAbilityXml::parseLibCommonNode get LibCommonAbilityList Failed! Node List "
            "isn't "
            "exist! \n");
    }
    static_cast<IntelligenceLibInfo&>(object).setLibCommonAbilityList(libs);
    return true;
}
