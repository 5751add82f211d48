#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/SafePointer.h"
#include "protocol/ICommandBodyParser.h"

class TiXmlElement;

// The XML body of a command: one root element "Parameters" (attribute
// Version="1") holding one child element per body object, in list order,
// behind the declaration line. Element names and objects come from the
// registry; fields are written and read by each object's XML mapping.
class SDKNormalXmlBodyParser : public ICommandBodyParser {
public:
    // The declaration line in front of every written body (40 bytes).
    static const char kDeclaration[];
    static constexpr unsigned kDeclarationLength = 40;

    SDKNormalXmlBodyParser();
    ~SDKNormalXmlBodyParser() override;

    // Writes the declaration line and the printed root. An object without an
    // element name is left out silently; one whose XML form cannot be written
    // fails the whole body. Also false for a text above the payload cap.
    bool createCommandBody(const CommandBodyList& objects, ByteBuffer& out) override;
    bool createCommandPayload(const CommandBodyList& objects, ByteBuffer& out, unsigned headRoom) override;
    // Reads the unread bytes of in as text up to the first zero byte. Any root
    // element is accepted; unknown child elements are skipped; a child whose
    // object refuses it fails the whole body. False also for text that is no
    // XML document, has no element, holds more elements or deeper nesting
    // than the limits of XmlTextLimits.h (more than kMaxXmlBodyObjects child
    // elements of the root included), or runs out of owning pointers.
    bool parseCommandBody(const ByteBuffer& in, CommandBodyList& objects) override;
    // Reads the text where it lies when the frame's storage holds the
    // padding the parser needs behind it (as frames made or received here
    // do), else from a copy.
    bool parseCommandPayload(const ByteBuffer& frame, unsigned offset, unsigned length,
                             CommandBodyList& objects) override;

    // A hook that may supply the object for an element name before the
    // registry is asked. This class supplies none: false, out untouched.
    virtual bool createCustomDomain(const std::string& name, SafePointer<BaseDomain>& out);

    // The element name of object: the parser's own table first (EtResult is
    // "Result"), then the registry's name. False when neither knows it.
    bool getDomainElementName(const SafePointer<BaseDomain>& object, std::string& name);
    // A new object for an element name from the registry; false, with out
    // unchanged, for an unknown name.
    bool createDomainByElementName(SafePointer<BaseDomain>& out, const std::string& name);

private:
    bool printBody(const CommandBodyList& objects, std::string& text);
    bool parseText(const ByteBuffer& storage, const char* bytes, size_t n, CommandBodyList& objects);
    bool readChildren(TiXmlElement& root, CommandBodyList& objects);
};
