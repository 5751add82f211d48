// Machine and product identity: the strict machine record over all fifteen
// attributes, the bounded manufacturer name and the microcontroller list.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/device/MachineIdentity.h"
#include "tests/model/device/DeviceReadCapture.h"
#include "tests/support/DomainWalk.h"

namespace {

using devicetest::readCaptured;
using devicetest::writtenAs;

// The element of a machine record with every attribute but the one at
// skip: "DeviceType" 7, the texts "v<index>".
std::string machineElement(unsigned skip)
{
    // Names and order come from the class descriptor, so the element follows the fields by itself.
    // A skip beyond the last index, such as 99, leaves nothing out.
    const dom::ClassDesc& desc = MachineInfo::domainDesc();
    std::string text = "<MachineInfo";
    for (unsigned i = 0; i < desc.fieldCount; ++i) {
        if (i == skip)
            continue;
        // Field 0 gets a number because it is read as an integer; the others are texts. With skip
        // 1 the element starts with DeviceType="7", followed by the third field as "v2".
        text += std::string(" ") + desc.fields[i].xml + "=\"" +
                (i == 0 ? std::string("7") : "v" + std::to_string(i)) + "\"";
    }
    return text + "/>";
}

// Leaves out each attribute in turn and compares the object field by field, which pins both the
// reading order and the point where the read stops.
TEST(MachineInfoXml, TheFirstMissingAttributeFailsTheReadAfterTheOnesBefore)
{
    const dom::ClassDesc& desc = MachineInfo::domainDesc();
    // Guards the expectations below: a field added to or taken from the class must be noticed here
    // first.
    ASSERT_EQ(15u, desc.fieldCount);
    for (unsigned missing = 0; missing < desc.fieldCount; ++missing) {
        const char* name = desc.fields[missing].xml;
        SCOPED_TRACE(name);
        // old stays untouched as the reference, and machine is the copy that is read into.
        MachineInfo old;
        walk::fill(desc, old, 3);
        MachineInfo machine = old;
        const devicetest::ReadOutcome outcome =
            readCaptured<MachineInfoXml>(machineElement(missing), machine);
        EXPECT_FALSE(outcome.answer);
        EXPECT_EQ(std::string("MachineInfoXml::parseDomainXmlNode get ") + name + " failed \n",
                  outcome.console);
        // Only when DeviceType itself is missing does the old number remain, since in every other
        // case it is read first.
        EXPECT_EQ(missing == 0 ? old.getDeviceType() : 7, machine.getDeviceType());
        // Fields before the missing one hold the new text, and the missing one and those after it
        // keep the old. For missing = 3, fields 1 and 2 read "v1" and "v2", while 3 to 14 are
        // unchanged. The loop starts at 1 because field 0 is not a string.
        for (unsigned i = 1; i < desc.fieldCount; ++i) {
            const std::string expected =
                i < missing ? "v" + std::to_string(i) : walk::fieldAt<std::string>(desc.fields[i], old);
            EXPECT_EQ(expected, walk::fieldAt<std::string>(desc.fields[i], machine)) << desc.fields[i].xml;
        }
    }
    // All present, empty texts included: read whole.
    MachineInfo machine;
    walk::fill(desc, machine, 3);
    // A default record is written with its empty attributes, so the strict read finds every one of
    // them. Empty is not the same as missing, and each filled value is replaced by its default.
    const devicetest::ReadOutcome outcome =
        readCaptured<MachineInfoXml>(writtenAs<MachineInfoXml>("MachineInfo", MachineInfo()), machine);
    EXPECT_TRUE(outcome.answer);
    EXPECT_EQ("", outcome.console);
    std::string where;
    EXPECT_TRUE(walk::equal(desc, MachineInfo(), machine, &where)) << where;
}

TEST(MachineInfoXml, AListWithAnItemLackingItsSerialNumberFailsWhole)
{
    DomainVectorContainer<MachineInfo> list;
    list.elements.resize(2);
    list.elements[1].setSN("kept");
    // Index 13 is meant to be SN, which the next line confirms, so that a reordering of the fields
    // cannot quietly test another attribute.
    std::string second = machineElement(13);
    ASSERT_EQ("SN", std::string(MachineInfo::domainDesc().fields[13].xml));
    // The items are complete, lacking SN, complete. One bad item fails the whole list, although
    // the first one could be read.
    const devicetest::ReadOutcome outcome = readCaptured<MachineInfoXml>(
        "<MachineInfoList>" + machineElement(99) + second + machineElement(99) + "</MachineInfoList>",
        static_cast<BaseDomain&>(list));
    EXPECT_FALSE(outcome.answer);
    EXPECT_EQ("MachineInfoXml::parseDomainXmlNode get SN failed \n", outcome.console);
    // The target keeps its own two elements. Had the good first item been stored, its DeviceType
    // would be 7 instead of 0.
    ASSERT_EQ(2u, list.elements.size());
    EXPECT_EQ(0, list.elements[0].getDeviceType());
    EXPECT_EQ("kept", list.elements[1].getSN());
}

TEST(NVRManufacturer, NameHoldsAtMostThirtyTwoBytes)
{
    // Exactly at the limit: 32 bytes are accepted and come back whole, so the terminating zero
    // does not count towards the 32.
    const std::string name32(32, 'n');
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{name32.c_str(), true}, {"", true}, {"short", true}};
    for (const auto& c : cases) {
        NVRManufacturer entry;
        // Starting from "old" shows that an accepted empty name really replaces the previous one.
        ASSERT_TRUE(entry.setManufacturerName("old"));
        EXPECT_EQ(c.accepted, entry.setManufacturerName(c.text));
        EXPECT_STREQ(c.text, entry.getManufacturerName());
    }
    const std::string name33(33, 'n');
    // One byte over the limit and a null pointer are both refused, and the old name stays instead
    // of being cut or cleared. The cast gives both list items the same type, which the braced list
    // needs.
    for (const char* refused : {name33.c_str(), static_cast<const char*>(nullptr)}) {
        NVRManufacturer entry;
        ASSERT_TRUE(entry.setManufacturerName("old"));
        EXPECT_FALSE(entry.setManufacturerName(refused));
        EXPECT_STREQ("old", entry.getManufacturerName());
    }
    NVRManufacturer entry;
    ASSERT_TRUE(entry.setManufacturerName(name32.c_str()));
    // Copies an object whose name is at full length, the case where a copy that loses the last
    // byte or the end of the string would show.
    NVRManufacturer copy(entry);
    EXPECT_STREQ(name32.c_str(), copy.getManufacturerName());
}

TEST(NVRManufacturerXml, StrictReadAndATooLongNameThatIsRefusedQuietly)
{
    const std::string name40(40, 'x');
    // Attributes are read in the order flag, port, name, and each is stored before the next is
    // looked up. Without the port the flag is already 1 while port and name keep their defaults;
    // without the flag nothing is stored. The 40-byte name is present, so the read succeeds and
    // prints nothing, but the setter refuses the value and the name stays empty.
    const struct {
        std::string text;
        bool answer;
        int flag;
        int port;
        const char* name;
        const char* console;
    } cases[] = {
        {"<NVRManufacturer ManufacturerFlag=\"1\" ManufacturerPort=\"80\" ManufacturerName=\"" + name40 +
             "\"/>",
         true, 1, 80, "", ""},
        {"<NVRManufacturer ManufacturerFlag=\"1\" ManufacturerPort=\"80\" ManufacturerName=\"acme\"/>", true,
         1, 80, "acme", ""},
        {"<NVRManufacturer ManufacturerFlag=\"1\" ManufacturerName=\"acme\"/>", false, 1, 0, "",
         "NVRManufacturerXml::parseDomainXmlNode get ManufacturerPort failed \n"},
        {"<NVRManufacturer ManufacturerPort=\"80\" ManufacturerName=\"acme\"/>", false, 0, 0, "",
         "NVRManufacturerXml::parseDomainXmlNode get ManufacturerFlag failed \n"},
        {"<NVRManufacturer ManufacturerFlag=\"1\" ManufacturerPort=\"80\"/>", false, 1, 80, "",
         "NVRManufacturerXml::parseDomainXmlNode get ManufacturerName failed \n"},
    };
    for (const auto& c : cases) {
        // A new entry for each case, so the expected 0 and "" are the defaults of fields that were
        // not reached.
        NVRManufacturer entry;
        const devicetest::ReadOutcome outcome = readCaptured<NVRManufacturerXml>(c.text, entry);
        EXPECT_EQ(c.answer, outcome.answer) << c.text;
        EXPECT_EQ(c.console, outcome.console) << c.text;
        EXPECT_EQ(c.flag, entry.getManufacturerFlag()) << c.text;
        EXPECT_EQ(c.port, entry.getManufacturerPort()) << c.text;
        EXPECT_STREQ(c.name, entry.getManufacturerName()) << c.text;
    }
}

TEST(DeviceMcuInfoXml, ListIsAlwaysWrittenAndEmptiedWhenMissing)
{
    EXPECT_EQ("<DeviceMcuInfo>\n\t<McuInfoList />\n</DeviceMcuInfo>\n",
              writtenAs<DeviceMcuInfoXml>("DeviceMcuInfo", DeviceMcuInfo()));
    // A missing list and an empty one give the same result. Children are taken by position and not
    // by name, so X counts as an entry, and Y adds one with an empty ArmName.
    const struct {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"<DeviceMcuInfo/>", {}},
        {"<DeviceMcuInfo><McuInfoList/></DeviceMcuInfo>", {}},
        {"<DeviceMcuInfo><McuInfoList><McuInfo ArmName=\"a\"/><X "
         "ArmName=\"b\"/><Y/></McuInfoList></DeviceMcuInfo>",
         {"a", "b", ""}},
    };
    for (const auto& c : cases) {
        DeviceMcuInfo mcus;
        // Filled before each read, so that entries left over from before would show up in the
        // names.
        walk::fill(DeviceMcuInfo::domainDesc(), mcus, 1);
        const devicetest::ReadOutcome outcome = readCaptured<DeviceMcuInfoXml>(c.text, mcus);
        EXPECT_TRUE(outcome.answer) << c.text;
        EXPECT_EQ("", outcome.console) << c.text;
        std::vector<std::string> names;
        for (const McuInfo& mcu : mcus.getMcuInfoList())
            names.push_back(mcu.getArmName());
        EXPECT_EQ(c.names, names) << c.text;
    }
    // A single entry is not strict: its missing texts are reset to empty and the read succeeds.
    McuInfo mcu;
    walk::fill(McuInfo::domainDesc(), mcu, 1);
    ASSERT_TRUE(readCaptured<McuInfoXml>("<McuInfo/>", mcu).answer);
    EXPECT_EQ("", mcu.getArmName());
    EXPECT_EQ("", mcu.getArmAppVer());
}

}  // namespace
