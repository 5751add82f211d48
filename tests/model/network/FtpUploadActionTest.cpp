// The FTP upload action: its preset kind and id, the thirteen attributes of a
// default object in order, the base part's reading rules and the type checks.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/DomainImpl.h"
#include "model/ModelDomains.h"
#include "model/network/FtpUploadAction.h"
#include "model/network/NetworkServices.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/ClassRoundTrip.h"
#include "tests/support/ModelTestUtil.h"

namespace {

const domaintest::ClassRow kFtpUploadActionRows[] = {FTP_UPLOAD_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(FtpUploadClasses, FtpUploadRoundTrip, kFtpUploadActionRows, 4);

TEST(FTPParamXml, DefaultObjectWritesThirteenAttributesInOrder)
{
    // The constructor sets several values that are not zero, among them ActionType 7, ActionID 1
    // and ImageQuality 2. The three action attributes come before the FTP ones.
    EXPECT_EQ(
        "<FTPParam ActionType=\"7\" ActionID=\"1\" ActionName=\"\" FTPEnableFlag=\"false\" "
        "FTPServerAddr=\"\" "
        "FTPServerPort=\"0\" FTPUserName=\"\" FTPPassword=\"\" FTPServerWorkPath=\"\" IPProtoVer=\"1\" "
        "ImageQuality=\"2\" ImageNum=\"1\" ImageInterval=\"1\" />\n",
        modeltest::write<FTPParamXml>(FTPParam(), "FTPParam"));
}

TEST(FTPParamXml, MissingAttributesReadAsZeroNotAsTheConstructorValues)
{
    // A new object already holds the constructor's nonzero values, so each 0 below shows that the
    // read overwrote them and did not fall back on the defaults. The port keeps its low sixteen
    // bits, 70000 - 65536 = 4464, and "True" with a capital counts as true.
    FTPParam ftp;
    ftp.setActionName("upload");
    EXPECT_EQ(
        "", modeltest::read<FTPParamXml>("<FTPParam FTPServerPort=\"70000\" FTPEnableFlag=\"True\" />", ftp));
    EXPECT_EQ(0, ftp.getActionType());
    EXPECT_EQ(0, ftp.getActionID());
    EXPECT_EQ("", ftp.getActionName());
    EXPECT_EQ(4464, ftp.getFTPServerPort());
    EXPECT_TRUE(ftp.getFTPEnableFlag());
    EXPECT_EQ(0, ftp.getIPProtoVer());
    EXPECT_EQ(0, ftp.getImageQuality());
    EXPECT_EQ(0, ftp.getImageNum());
    EXPECT_EQ(0, ftp.getImageInterval());
}

TEST(FTPParamXml, RegistryCreatesThePresetActionAndCopiesKeepTheSourceKind)
{
    // The name is known to the factory only after registration. The object it creates must have
    // the same presets as one made directly.
    ASSERT_TRUE(registerModelDomains());
    std::unique_ptr<BaseDomain> created(DomainFactory::createDomain("FTPParam"));
    ASSERT_NE(nullptr, created);
    const FTPParam& ftp = static_cast<const FTPParam&>(*created);
    EXPECT_EQ(134, ftp.getTypeId());
    EXPECT_EQ(7, ftp.getActionType());
    EXPECT_EQ(1, ftp.getActionID());
    EXPECT_EQ(2, ftp.getImageQuality());

    FTPParam source;
    // Both values differ from the constructor's 7 and 1, so a copy that ran the presets without
    // taking over the action fields would be noticed.
    source.setActionType(3);
    source.setActionID(0);
    FTPParam copy(source);
    EXPECT_EQ(3, copy.getActionType());
    EXPECT_EQ(0, copy.getActionID());
}

TEST(FTPParamXml, EntryPointsOfOtherClassesRefuseIt)
{
    // The element holds attributes that the other two mappings read, so a wrongly accepted object
    // would change. ActionType staying 7 instead of becoming 2 shows that nothing was stored.
    const char* element = "<FTPParam ActionType=\"2\" NTPPort=\"5\" />";
    FTPParam ftp;
    modeltest::read<NTPParamXml>(element, ftp, false);
    modeltest::read<AlarmActionParamXml>(element, ftp, false);
    EXPECT_EQ(7, ftp.getActionType());
    AlarmActionParam base;
    // The refusal works the other way as well: the FTP mapping takes neither a plain
    // AlarmActionParam nor, below, a container of them, and leaves both untouched.
    modeltest::read<FTPParamXml>(element, base, false);
    EXPECT_EQ(0, base.getActionType());
    DomainVectorContainer<AlarmActionParam> bases;
    modeltest::read<FTPParamXml>("<L><FTPParam /></L>", bases, false);
    EXPECT_TRUE(bases.elements.empty());
}

}  // namespace
