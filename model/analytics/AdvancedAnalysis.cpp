#include "model/analytics/AdvancedAnalysis.h"

#include <tinyxml.h>

#include <string>

#include "base/ConsoleSink.h"
#include "base/DomainImpl.h"
#include "base/XmlValue.h"

ANALYTICS_ADVANCED_CLASSES(DOMAIN_CLASS_IMPL)

namespace {

const char kPixelItems[] = "PixelToRealSize";

// A line of the ability items with its two names put in (first "%s": the
// item, second: the element it was looked for in), never read as a format.
std::string itemLine(const char* text, const char* item, const char* owner)
{
    std::string line(text);
    const char* names[] = {item, owner};
    std::size_t at = 0;
    for (const char* name : names) {
        at = line.find("%s", at);
        if (at == std::string::npos)
            break;
        line.replace(at, 2, name);
        at += std::string(name).size();
    }
    return line;
}

void writeSwitch(TiXmlElement& owner, const char* item, bool enable, const char* unit)
{
    TiXmlElement* node = new TiXmlElement(item);
    node->SetAttribute("enable", enable ? "true" : "false");
    if (unit[0] != '\0')
        node->SetAttribute("unit", unit);
    owner.LinkEndChild(node);
}

// A switch item of owner: its flag (false when the item or its "enable" is
// missing, after the line) and, when asked, its unit text ("" when missing).
bool readSwitch(const TiXmlElement& owner, const char* item, std::string* unit)
{
    if (unit)
        unit->clear();
    const TiXmlElement* node = owner.FirstChildElement(item);
    if (node == nullptr) {
        consoleWrite(itemLine(analytics::kItemMissing, item, owner.Value()));
        return false;
    }
    bool enable = false;
    const char* flag = node->Attribute("enable");
    if (flag == nullptr)
        consoleWrite(itemLine(analytics::kItemEnableMissing, item, owner.Value()));
    else
        xmlvalue::parseBool(flag, &enable);
    const char* text = node->Attribute("unit");
    if (unit && text)
        *unit = text;
    return enable;
}

}  // namespace

bool advancedAbilityWritePixelItems(const BaseDomain& object, TiXmlElement& element)
{
    const AdvancedAbility& ability = static_cast<const AdvancedAbility&>(object);
    TiXmlElement* items = new TiXmlElement(kPixelItems);
    items->SetAttribute("enable", ability.getPixelToRealSizeEnable() ? "true" : "false");
    writeSwitch(*items, "RealSize", ability.getRealSizeEnable(), ability.getRealSizeUnit());
    writeSwitch(*items, "SegmentLayType", ability.getSegmentLayTypeEnable(), "");
    writeSwitch(*items, "Segment", ability.getSegmentEnable(), "");
    element.LinkEndChild(items);
    return true;
}

bool advancedAbilityReadPixelItems(const TiXmlElement& element, BaseDomain& object)
{
    AdvancedAbility& ability = static_cast<AdvancedAbility&>(object);
    const TiXmlElement* items = element.FirstChildElement(kPixelItems);
    if (items == nullptr) {
        // Read as an element without its items: every flag false, no unit.
        consoleWrite(itemLine(analytics::kItemMissing, kPixelItems, element.Value()));
        ability.setPixelToRealSizeEnable(false);
        ability.setRealSizeEnable(false);
        ability.setRealSizeUnit("");
        ability.setSegmentLayTypeEnable(false);
        ability.setSegmentEnable(false);
        return true;
    }
    bool enable = false;
    const char* flag = items->Attribute("enable");
    if (flag)
        xmlvalue::parseBool(flag, &enable);
    ability.setPixelToRealSizeEnable(enable);
    std::string unit;
    ability.setRealSizeEnable(readSwitch(*items, "RealSize", &unit));
    ability.setRealSizeUnit(unit.c_str());  // a longer text than the unit holds keeps the old one
    ability.setSegmentLayTypeEnable(readSwitch(*items, "SegmentLayType", nullptr));
    ability.setSegmentEnable(readSwitch(*items, "Segment", nullptr));
    return true;
}
