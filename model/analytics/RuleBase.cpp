/*
 * Implements the shared rule classes and the two hooks that carry a polygon's corners to and from
 * XML.
 */
#include "model/analytics/RuleBase.h"

#include <tinyxml.h>

#include "base/DomainImpl.h"
#include "base/XmlValue.h"

ANALYTICS_BASE_CLASSES(DOMAIN_CLASS_IMPL)
ANALYTICS_BASE_UNREGISTERED_CLASSES(DOMAIN_CLASS_IMPL)

namespace {

float floatAttribute(const TiXmlElement& element, const char* name)
{
    // Stays 0 if parseFloat stores nothing.
    float value = 0.0f;
    xmlvalue::parseFloat(element.Attribute(name), &value);
    return value;
}

}  // namespace

bool polygonAreaWritePoints(const BaseDomain& object, TiXmlElement& element)
{
    // The cast holds because only PolygonArea installs these hooks.
    const PolygonArea& polygon = static_cast<const PolygonArea&>(object);
    for (const QKPoint& point : polygon.getPointList()) {
        TiXmlElement* corner = new TiXmlElement("QKPoint");
        corner->SetAttribute("Xval", xmlvalue::formatDouble(double(point.getXval())).c_str());
        corner->SetAttribute("Yval", xmlvalue::formatDouble(double(point.getYval())).c_str());
        // The element takes ownership of the corner, so it must not be deleted here.
        element.LinkEndChild(corner);
    }
    return true;
}

bool polygonAreaReadPoints(const TiXmlElement& element, BaseDomain& object)
{
    PolygonArea& polygon = static_cast<PolygonArea&>(object);
    const TiXmlElement* corner = element.FirstChildElement();
    if (corner == nullptr)
        return false;
    // Corners are appended, so reading twice into one polygon doubles them.
    for (; corner; corner = corner->NextSiblingElement())
        polygon.addPoint(floatAttribute(*corner, "Xval"), floatAttribute(*corner, "Yval"));
    return true;
}
