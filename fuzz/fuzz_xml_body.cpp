// Feeds arbitrary text as an XML command body: the element and depth limits,
// the XML document loader and the registered mappings' reads and writes.
// What reads is written again and read again. The second read may refuse
// what the first accepted (text in another encoding than the UTF-8 that a
// written body declares), but neither may break.
#include <cstddef>
#include <cstdint>

#include "base/ByteBuffer.h"
#include "fuzz/FuzzDomains.h"
#include "protocol/SDKNormalXmlBodyParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    registerFuzzDomains();
    ByteBuffer in;
    if (size > 0 && (!in.reserve(static_cast<int>(size)) || !in.assign(data, static_cast<unsigned>(size))))
        return 0;
    SDKNormalXmlBodyParser parser;
    CommandBodyList objects;
    if (!parser.parseCommandBody(in, objects))
        return 0;
    ByteBuffer text;
    if (!parser.createCommandBody(objects, text))
        return 0;
    CommandBodyList again;
    parser.parseCommandBody(text, again);
    return 0;
}
