/*
 * Reads and rewrites single settings in INI text files. Both getters go through one scan that
 * opens the file anew on each call, so nothing is cached and a change on disk shows at the next
 * read. A write loads all lines, replaces or adds one, and renames a finished copy over the file.
 * Section and key names compare without regard to case, and for reading and writing alike only the
 * first section of a name counts.
 */
#include "platform/inifile/PrivateProfile.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <climits>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// Stripping the carriage return as well lets files with CRLF line ends parse like those with plain
// newlines.
std::string trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t' || text[begin] == '\r'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'))
        --end;
    return text.substr(begin, end - begin);
}

bool sameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter: tolower is undefined for negative values, which bytes above 0x7F give
    // where char is signed.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string unquote(const std::string& value)
{
    // Removes one matching pair only: "a" in double quotes gives a, while mixed quotes or a single
    // lone quote stay as they are.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The value of key in section; false when the file, section or key is
// missing.
bool findValue(const std::string& section, const std::string& key, const std::string& path, std::string& out)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::string line;
    bool first = true;
    bool inSection = false;
    bool sectionSeen = false;
    while (std::getline(file, line)) {
        // Left in place, the byte order mark would keep a header on the first line from starting
        // with '['.
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        first = false;
        std::string content = trim(line);
        if (content.empty() || content[0] == ';' || content[0] == '#')
            continue;
        if (content[0] == '[') {
            // A header without its closing bracket takes the rest of the line as its name.
            size_t close = content.find(']');
            std::string name =
                trim(content.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            if (inSection)
                return false;  // only the first section of the name counts
            inSection = !sectionSeen && sameName(name, section);
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection)
            continue;
        size_t equals = content.find('=');
        if (equals == std::string::npos)
            continue;
        if (sameName(trim(content.substr(0, equals)), key)) {
            out = unquote(trim(content.substr(equals + 1)));
            return true;
        }
    }
    return false;
}

}  // namespace

// Cuts to at most maxBytes without splitting a character. For the bytes 61 C3 A9 and a limit of 2,
// text[2] is the continuation byte A9, so end drops to 1, where C3 starts a character, and only 61
// is kept.
std::string cutUtf8(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t end = maxBytes;
    // Back off over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path)
{
    std::string value;
    if (!findValue(section, key, path, value))
        return defaultValue;
    // Parsing stops at the first character that is not a digit: 12abc gives 12, and a value
    // without leading digits gives 0, not the default, which is for a missing key.
    size_t at = 0;
    bool negative = false;
    if (at < value.size() && (value[at] == '-' || value[at] == '+'))
        negative = value[at++] == '-';
    long long number = 0;
    for (; at < value.size() && std::isdigit(static_cast<unsigned char>(value[at])); ++at) {
        number = number * 10 + (value[at] - '0');
        // Holding the number at 2147483648 keeps further digits from overflowing long long.
        // Negated it is exactly INT_MIN; positive, it is clamped to INT_MAX below.
        if (number > INT_MAX)
            number = static_cast<long long>(INT_MAX) + 1;  // saturate; the sign decides below
    }
    if (negative)
        number = -number;
    if (number > INT_MAX)
        number = INT_MAX;
    if (number < INT_MIN)
        number = INT_MIN;
    return static_cast<int>(number);
}

int GetPrivateProfileString(const std::string& section, const std::string& key,
                            const std::string& defaultValue, std::string& out, unsigned size,
                            const std::string& path)
{
    if (size == 0)
        return 0;
    std::string value;
    if (!findValue(section, key, path, value))
        value = defaultValue;
    // One byte of size is set aside as if for a terminator, so a size of 8 yields at most 7 bytes;
    // the default is cut the same way.
    out = cutUtf8(value, size - 1);
    return static_cast<int>(out.size());
}

namespace {

// Must read headers as findValue does, or a write could land in a section the getters don't find.
bool isSectionLine(const std::string& content, std::string& name)
{
    if (content.empty() || content[0] != '[')
        return false;
    size_t close = content.find(']');
    name = trim(content.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

}  // namespace

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path)
{
    std::vector<std::string> lines;
    {
        std::ifstream file(path, std::ios::binary);
        std::string line;
        // A file that cannot be opened leaves the list empty, so the write goes on to create it
        // with just the section and entry.
        while (file && std::getline(file, line))
            lines.push_back(line);
    }
    const std::string entry = key + "=" + value;
    bool inSection = false;
    bool sectionSeen = false;
    // Stays at the end of the file when the wanted section is the last one, as no later header
    // moves it.
    size_t insertAt = lines.size();
    bool done = false;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        std::string content = trim(lines[i]);
        if (i == 0 && content.compare(0, 3, "\xEF\xBB\xBF") == 0)
            content = trim(content.substr(3));
        std::string name;
        if (isSectionLine(content, name)) {
            if (inSection) {
                insertAt = i;
                break;
            }
            inSection = !sectionSeen && sameName(name, section);
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection || content.empty() || content[0] == ';' || content[0] == '#')
            continue;
        size_t equals = content.find('=');
        if (equals != std::string::npos && sameName(trim(content.substr(0, equals)), key)) {
            // An identical line leaves the file untouched.
            if (lines[i] == entry)
                return true;
            lines[i] = entry;
            done = true;
        }
    }
    if (!done) {
        if (!sectionSeen) {
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
        } else {
            // Behind the section's last non-blank line.
            while (insertAt > 0 && trim(lines[insertAt - 1]).empty())
                --insertAt;
            lines.insert(lines.begin() + static_cast<long>(insertAt), entry);
        }
    }
    // A name of this writer's own, so that writers of one file never share
    // their half-written copies.
    static std::atomic<unsigned> writes{0};
    // The process id separates processes and the counter separates threads. The copy sits beside
    // the target because rename cannot cross file systems.
    const std::string temporary =
        path + ".new." + std::to_string(::getpid()) + "." + std::to_string(writes.fetch_add(1));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        for (const std::string& line : lines)
            out << line << '\n';
        // Flushing brings out write errors such as a full disk while the old file is still in
        // place.
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    // The rename swaps the file in one step, so a reader opening it gets either the old content or
    // the new, never a partial file.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
