#include "protocol/SDKNormalXmlBodyParser.h"

#include <tinyxml.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

#include "base/ByteBuffer.h"
#include "base/DomainXmlNode.h"
#include "base/HoldNew.h"
#include "base/Logger.h"
#include "base/QKRuntimeError.h"
#include "model/ModelDomains.h"
#include "model/registry/DomainFactory.h"
#include "protocol/XmlTextLimits.h"
#include "protocol/bodies_xml/BodyDomains.h"

namespace {

constexpr int32_t kResultTypeId = 801;

// Element names of the parser's own, before the registry's: type id, element
// type id of a list object (0 for a single object), name.
struct ElementNameEntry {
    int32_t typeId;
    int32_t elementTypeId;
    const char* elementName;
};
const ElementNameEntry kElementNames[] = {
    {kResultTypeId, 0, "Result"},
};

// The root element "Parameters" with its one attribute, Version 1, in the
// printer's layout.
const char kEmptyRoot[] = "<Parameters Version=\"1\" />\n";
const char kRootStart[] = "<Parameters Version=\"1\">\n";
const char kRootEnd[] = "</Parameters>\n";

// The declaration's markup, without the line break after it.
constexpr size_t kUtf8DeclarationLength = sizeof "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" - 1;
static_assert(kUtf8DeclarationLength + 2 == SDKNormalXmlBodyParser::kDeclarationLength,
              "the written declaration is this markup and \\r\\n");

// Whether the kXmlTextPadding bytes from text's end (its terminating zero
// first) lie in in's storage and are all zero.
bool paddedInPlace(const ByteBuffer& in, const char* end)
{
    const auto* storageEnd = reinterpret_cast<const char*>(in.getStorage()) + in.getCapacity();
    if (storageEnd - end < static_cast<std::ptrdiff_t>(kXmlTextPadding))
        return false;
    for (size_t i = 0; i < kXmlTextPadding; ++i) {
        if (end[i] != '\0')
            return false;
    }
    return true;
}

}  // namespace

const char SDKNormalXmlBodyParser::kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

ICommandBodyParser::~ICommandBodyParser() = default;

bool ICommandBodyParser::parseCommandPayload(const ByteBuffer& frame, unsigned offset, unsigned length,
                                             CommandBodyList& objects)
{
    const uint8_t* start = frame.getReadPosition();
    if (start == nullptr || offset > frame.getLength() || length > frame.getLength() - offset)
        return false;
    ByteBuffer payload;
    // Padded with zero bytes, as a payload read on its own always was.
    if (!payload.reserve(static_cast<int>(length + kXmlTextPadding)))
        return false;
    return (length == 0 || payload.assign(start + offset, length)) && parseCommandBody(payload, objects);
}

bool ICommandBodyParser::createCommandPayload(const CommandBodyList& objects, ByteBuffer& out,
                                              unsigned headRoom)
{
    ByteBuffer body;
    if (!createCommandBody(objects, body))
        return false;
    const unsigned size = headRoom + body.getLength();
    if (size == 0) {
        out = ByteBuffer();
        return true;
    }
    if (!out.reserve(static_cast<int>(size)))
        return false;
    out.setLength(headRoom);
    return body.getLength() == 0 || out.appendBuffer(body);
}

// Every body the parser builds or reads is made through the registry: the
// command bodies join it here, so that a program using only the protocol
// code needs no registration call of its own.
SDKNormalXmlBodyParser::SDKNormalXmlBodyParser()
{
    static_cast<void>(registerModelDomains());
    static_cast<void>(registerBodyDomains());
}

SDKNormalXmlBodyParser::~SDKNormalXmlBodyParser() = default;

bool SDKNormalXmlBodyParser::createCustomDomain(const std::string&, SafePointer<BaseDomain>&)
{
    return false;
}

bool SDKNormalXmlBodyParser::getDomainElementName(const SafePointer<BaseDomain>& object, std::string& name)
{
    const int32_t typeId = object->getTypeId();
    const int32_t elementTypeId =
        typeId == DOMAIN_LIST_TYPE_ID ? static_cast<const DomainContainer&>(*object).getElementTypeId() : 0;
    for (const ElementNameEntry& entry : kElementNames) {
        if (entry.typeId == typeId && entry.elementTypeId == elementTypeId) {
            name = entry.elementName;
            return true;
        }
    }
    return DomainFactory::domainNameOf(*object, name);
}

bool SDKNormalXmlBodyParser::createDomainByElementName(SafePointer<BaseDomain>& out, const std::string& name)
{
    std::unique_ptr<BaseDomain> object(DomainFactory::createDomainByName(name));
    if (!object)
        return false;
    out = holdNew<BaseDomain>(std::move(object));
    return true;
}

// The root is printed around its children by hand rather than built as a
// tree: appending a child to a tree copies it whole. The text is the same as
// the printer gives for the tree: one tab of indent per level, every line
// ended by "\n" (element text, the one thing that prints on the line of its
// element, never occurs in a body). Each child is printed by its mapping,
// straight from its description where the class allows.
bool SDKNormalXmlBodyParser::printBody(const CommandBodyList& objects, std::string& text)
{
    text = kRootStart;
    const size_t childrenStart = text.size();
    for (const SafePointer<BaseDomain>& object : objects) {
        std::string name;
        if (!getDomainElementName(object, name))
            continue;
        if (!appendDomainXmlText(name, object.get(), 1, text))
            return false;
    }
    if (text.size() == childrenStart)
        text = kEmptyRoot;
    else
        text += kRootEnd;
    debugPrint(3, "%s \n", text.c_str());
    // Never send a body that a receiver of ours would refuse.
    return text.size() <= kMaxCommandPayloadLength - kDeclarationLength;
}

bool SDKNormalXmlBodyParser::createCommandBody(const CommandBodyList& objects, ByteBuffer& out)
{
    return createCommandPayload(objects, out, 0);
}

bool SDKNormalXmlBodyParser::createCommandPayload(const CommandBodyList& objects, ByteBuffer& out,
                                                  unsigned headRoom)
{
    // The text is printed into a string the thread keeps, so that a body's
    // text does not grow from nothing every time; a large one's room is
    // given back afterwards. A print within a print (never expected) gets a
    // string of its own.
    struct KeptText {
        std::string text;
        bool inUse = false;
    };
    static thread_local KeptText kept;
    struct Lease {
        KeptText* held;
        ~Lease()
        {
            constexpr size_t kKeptRoom = 64 * 1024;
            if (held == nullptr)
                return;
            if (held->text.capacity() > kKeptRoom)
                std::string().swap(held->text);
            held->inUse = false;
        }
    } lease{kept.inUse ? nullptr : &kept};
    std::string own;
    std::string& text = lease.held != nullptr ? kept.text : own;
    kept.inUse = true;
    if (!printBody(objects, text))
        return false;
    // Zero bytes after the text, outside the payload, so that a reader of
    // this frame parses it where it lies; reserve zero-fills, which makes the
    // head room and that padding.
    if (!out.reserve(static_cast<int>(headRoom + kDeclarationLength + text.size() + kXmlTextPadding)))
        return false;
    out.setLength(headRoom);
    return out.append(kDeclaration, kDeclarationLength) &&
           out.append(text.data(), static_cast<unsigned>(text.size()));
}

bool SDKNormalXmlBodyParser::parseCommandBody(const ByteBuffer& in, CommandBodyList& objects)
{
    const auto* bytes = reinterpret_cast<const char*>(in.getReadPosition());
    if (bytes == nullptr)
        return false;
    return parseText(in, bytes, in.getLength(), objects);
}

bool SDKNormalXmlBodyParser::parseCommandPayload(const ByteBuffer& frame, unsigned offset, unsigned length,
                                                 CommandBodyList& objects)
{
    const auto* start = reinterpret_cast<const char*>(frame.getReadPosition());
    if (start == nullptr || offset > frame.getLength() || length > frame.getLength() - offset)
        return false;
    return parseText(frame, start + offset, length, objects);
}

// The n bytes at bytes lie in storage's unread bytes.
bool SDKNormalXmlBodyParser::parseText(const ByteBuffer& storage, const char* bytes, size_t n,
                                       CommandBodyList& objects)
{
    // The payload is text up to its first zero byte.
    const size_t length = strnlen(bytes, n);
    if (!xmlTextWithinLimits(bytes, length, kMaxXmlBodyElements, kMaxXmlBodyDepth))
        return false;
    try {
        // Text followed by padding in its storage (a zero byte ends it, and
        // the parser may look a few bytes further) is parsed where it is;
        // any other is copied and padded first.
        std::string copy;
        const char* text = bytes;
        if (!paddedInPlace(storage, bytes + length)) {
            copy.reserve(length + kXmlTextPadding);
            copy.assign(bytes, length);
            copy.append(kXmlTextPadding, '\0');
            text = copy.c_str();
        }
        // The declaration every body of ours starts with names UTF-8 and
        // nothing else. Such a text is parsed from behind it, with the
        // encoding that declaration gives the rest of the document: the same
        // elements, without a declaration node that no caller reads. Any
        // other start is parsed whole.
        TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING;
        if (length >= kUtf8DeclarationLength &&
            std::memcmp(text, kDeclaration, kUtf8DeclarationLength) == 0) {
            text += kUtf8DeclarationLength;
            encoding = TIXML_ENCODING_UTF8;
        }
        // Parsed here rather than through loadDomainXmlNode: the children are
        // read in place, so the root needs no node, and without positions
        // (tab size 0) the parser does not track the row and column of every
        // element, which no caller reads.
        TiXmlDocument document;
        document.SetTabSize(0);
        document.Parse(text, nullptr, encoding);
        if (document.Error())
            return false;
        // The first element is the root; its name and attributes are not
        // looked at.
        TiXmlElement* root = document.FirstChildElement();
        return root != nullptr && readChildren(*root, objects);
    } catch (const QKRuntimeError& error) {
        // Only the owning-pointer registry running out of records can throw
        // here: a body from the network must not stop the program.
        debugPrint(1, "SDKNormalXmlBodyParser::parseCommandBody %s\n", error.what());
        return false;
    }
}

// Each child is read in place: the document outlives every read made here.
bool SDKNormalXmlBodyParser::readChildren(TiXmlElement& root, CommandBodyList& objects)
{
    unsigned children = 0;
    for (TiXmlElement* child = root.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (++children > kMaxXmlBodyObjects)
            return false;  // refused before any object is made
    }
    objects.reserve(objects.size() + children);
    for (TiXmlElement* child = root.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const std::string& name = child->ValueStr();
        SafePointer<BaseDomain> object;
        if (!createCustomDomain(name, object) && !createDomainByElementName(object, name))
            continue;  // unknown element names are skipped
        if (!parseDomainXmlElement(*child, object.get()))
            return false;
        objects.push_back(std::move(object));
    }
    return true;
}
