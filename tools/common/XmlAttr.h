#pragma once

// Attribute text of the XML the simulated devices answer with.

#include <string>

namespace toolxml {

// text with the characters that end an attribute value or start markup
// written as entities.
inline std::string escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// ` name="value"`, the value escaped.
inline std::string attr(const char* name, const std::string& value)
{
    return std::string(" ") + name + "=\"" + escape(value) + "\"";
}

inline std::string attr(const char* name, int value)
{
    return attr(name, std::to_string(value));
}

}  // namespace toolxml
