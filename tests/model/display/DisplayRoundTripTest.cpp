// Every class of the local display and decoding area, the two that only
// their holders build included: a default and a filled object, alone and in
// a list, written, read back and written again give the same text, without a
// console line; the forms are the golden lines of the folder.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/ConsoleSink.h"
#include "model/display/CameraGroups.h"
#include "model/display/DecoderChannels.h"
#include "model/display/DecodingAbilities.h"
#include "model/display/HeterogeneousOutput.h"
#include "model/display/LiveLayouts.h"
#include "model/display/LivePlayerMessages.h"
#include "model/display/Monitors.h"
#include "tests/support/DomainTestUtil.h"
#include "tests/support/DomainWalk.h"
#include "tests/support/GoldenXml.h"

namespace {

using domaintest::make;
using domaintest::Node;
using domaintest::parse;
using domaintest::print;

struct DisplayRow {
    const char* name;
    const dom::ClassDesc& (*desc)();
    BaseDomain* (*create)();
    DomainContainer* (*createList)();
};

#define DISPLAY_ROW(C) {#C, &C::domainDesc, &C::domainCreate, &C::domainCreateList},

const DisplayRow kDisplayRows[] = {
    DISPLAY_LAYOUT_CLASSES(DISPLAY_ROW) DISPLAY_LAYOUT_UNREGISTERED_CLASSES(DISPLAY_ROW)
        DISPLAY_DECODING_CLASSES(DISPLAY_ROW) DISPLAY_MONITOR_CLASSES(DISPLAY_ROW)
            DISPLAY_MONITOR_UNREGISTERED_CLASSES(DISPLAY_ROW)
                DISPLAY_HETEROGENEOUS_OUTPUT_CLASSES(DISPLAY_ROW) DISPLAY_PLAYER_MESSAGE_CLASSES(DISPLAY_ROW)
                    DISPLAY_CAMERA_GROUP_CLASSES(DISPLAY_ROW) DISPLAY_DECODER_CHANNEL_CLASSES(DISPLAY_ROW)};

// Writes object (a single object or a list object) into an element called
// name through the class's entry point.
std::string written(const DisplayRow& row, const BaseDomain& object, const std::string& name)
{
    Node node = make(name.c_str());
    EXPECT_TRUE(dom::entryWrite(row.desc(), object, node)) << row.name;
    return print(node);
}

// Reads text into a fresh object of the row (or list object) and writes it
// again: the same text, read without a console line.
void expectReadsBack(const DisplayRow& row, const std::string& text, bool list)
{
    std::unique_ptr<BaseDomain> target(list ? row.createList() : row.create());
    ScopedConsoleCapture console;
    Node node = parse(text);
    EXPECT_TRUE(dom::entryRead(row.desc(), node, *target)) << text;
    EXPECT_EQ("", console.take()) << text;
    EXPECT_EQ(text, written(row, *target, list ? std::string(row.name) + "List" : row.name));
}

TEST(DisplayRoundTrip, EveryClassReadsBackItsDefaultAndFilledFormsAloneAndInLists)
{
    EXPECT_EQ(32u, sizeof kDisplayRows / sizeof kDisplayRows[0]);
    for (const DisplayRow& row : kDisplayRows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<BaseDomain> object(row.create());
        const std::string defaultText = written(row, *object, row.name);
        golden::expectLine(std::string(row.name) + " default", defaultText);
        expectReadsBack(row, defaultText, false);

        // Every field apart from its default: no form of this area loses one.
        walk::fill(row.desc(), *object, 5);
        const std::string filledText = written(row, *object, row.name);
        golden::expectLine(std::string(row.name) + " filled 5", filledText);
        expectReadsBack(row, filledText, false);

        // A list object of a default and a filled item, items named by the class.
        std::unique_ptr<DomainContainer> list(row.createList());
        const dom::ClassDesc& desc = row.desc();
        void* items = desc.listElements(*list);
        desc.vecEmplace(items);
        walk::fill(desc, desc.vecEmplace(items), 6);
        const std::string listName = std::string(row.name) + "List";
        const std::string listText = written(row, *list, listName);
        EXPECT_EQ(0u, listText.find("<" + listName + ">\n\t<" + row.name)) << listText;
        expectReadsBack(row, listText, true);
    }
}

}  // namespace
