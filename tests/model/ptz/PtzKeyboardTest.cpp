// The PTZ keyboard setting: its written form and the optional interface child.

#include <gtest/gtest.h>

#include <string>

#include "model/ptz/PtzKeyboard.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// Tests how the keyboard setting is written and how a read treats its nested interface. This
// helper builds an interface holding a serial port, with just the type and the port's ComId set,
// and both tests use it to fill an object. The write test compares the full text, and the read
// test runs several XML forms against an object that already holds values. The flag and the nested
// child follow different rules when they are missing.
ExternInterface externInterface(int type, int comId)
{
    RS485Device port;
    port.setComId(comId);
    ExternInterface e;
    e.setInterfaceType(type);
    e.setRS485Device(port);
    return e;
}

TEST(PTZKeyboardParamXml, WritesTheFlagAndTheInterfaceChild)
{
    PTZKeyboardParam p;
    p.setEnableFlag(true);
    p.setExternInterface(externInterface(2, 3));
    EXPECT_EQ(
        "<K EnableFlag=\"true\">\n"
        "\t<ExternInterface InterfaceType=\"2\">\n"
        "\t\t<RS485Device ComId=\"3\" ComName=\"\" BaudRate=\"0\" DataBits=\"0\" StopBits=\"0\" Parity=\"0\""
        " FlowControl=\"0\" />\n"
        "\t</ExternInterface>\n"
        "</K>\n",
        modeltest::write<PTZKeyboardParamXml>(p, "K"));
}

TEST(PTZKeyboardParamXml, MissingInterfaceChildKeepsTheInterfaceAndTheFlagIsStillRead)
{
    struct Case {
        const char* xml;
        bool flag;
        int type;
        int comId;
    } const cases[] = {
        {"<K EnableFlag=\"TRUE\"/>", true, 5, 6},
        {"<K EnableFlag=\"1\"/>", false, 5, 6},
        {"<K><Other InterfaceType=\"9\"/></K>", false, 5, 6},
        {"<K EnableFlag=\"true\"><ExternInterface InterfaceType=\"7\"/></K>", true, 7, 0},
        {"<K><ExternInterface><RS485Device ComId=\"8\"/></ExternInterface></K>", false, 0, 8},
    };
    for (const Case& c : cases) {
        // A new object per case keeps values from one read out of the next.
        PTZKeyboardParam p;
        p.setEnableFlag(true);
        p.setExternInterface(externInterface(5, 6));
        EXPECT_EQ("", modeltest::read<PTZKeyboardParamXml>(c.xml, p)) << c.xml;
        EXPECT_EQ(c.flag, p.getEnableFlag()) << c.xml;
        EXPECT_EQ(c.type, p.getExternInterface().getInterfaceType()) << c.xml;
        EXPECT_EQ(c.comId, p.getExternInterface().getRS485Device().getComId()) << c.xml;
        EXPECT_EQ(241, p.getTypeId());
    }
}

}  // namespace
