#pragma once

// The XML body text the simulated devices answer with: the declaration line
// and a Parameters root.

#include <string>
#include <vector>

namespace toolxml {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// The root holding the given text (complete lines, each ending in a line
// break) as it is.
inline std::string wrapBody(const std::string& children)
{
    return std::string(kDeclaration) + "<Parameters Version=\"1\">\n" + children + "</Parameters>\n";
}

// The root holding the given elements (each complete, perhaps of several
// lines), every line indented by a tab; no elements give an empty root.
inline std::string makeXmlBody(const std::vector<std::string>& elements)
{
    if (elements.empty())
        return std::string(kDeclaration) + "<Parameters Version=\"1\" />\n";
    std::string children;
    for (const std::string& element : elements) {
        size_t start = 0;
        while (start < element.size()) {
            size_t end = element.find('\n', start);
            if (end == std::string::npos)
                end = element.size();
            children += "\t" + element.substr(start, end - start) + "\n";
            start = end + 1;
        }
    }
    return wrapBody(children);
}

}  // namespace toolxml
