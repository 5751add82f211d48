// Camera groups and picture cycling: every attribute reset when missing, and
// list items of any element name read as the list's own class.

#include <gtest/gtest.h>

#include <string>

#include "model/display/CameraGroups.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// Fills objects with non-default values, reads sparse XML into them through the mapping classes
// and checks what remains. A single object loses values whose attributes are absent, and a list
// object loses its former elements. Both tests go through the helpers modeltest::read and
// modeltest::write, which take the mapping class as template argument.
TEST(CameraGroups, MissingAttributesResetWhateverTheObjectHeld)
{
    CameraGroup group;
    group.setGroupName("old");
    group.setSupGroupId(4);
    group.setGroupLevel(2);
    EXPECT_EQ("", modeltest::read<CameraGroupXml>("<CameraGroup GroupId=\"3\" />", group));
    EXPECT_EQ(3, group.getGroupId());
    EXPECT_EQ("", group.getGroupName());
    EXPECT_EQ(0, group.getSupGroupId());
    EXPECT_EQ(0, group.getGroupLevel());

    CycleCameraGroupRelation relation;
    relation.setDeviceId("d");
    relation.setCameraId(1);
    relation.setSupGroupId(2);
    relation.setPictureId(3);
    relation.setSequenceId(4);
    modeltest::read<CycleCameraGroupRelationXml>("<CycleCameraGroupRelation />", relation);
    // Writing the object back checks five fields in one comparison: the stored "d", 1, 2, 3 and 4
    // must have become an empty string and zeros.
    EXPECT_EQ("<R DeviceId=\"\" CameraId=\"0\" SupGroupId=\"0\" PictureId=\"0\" SequenceId=\"0\" />\n",
              modeltest::write<CycleCameraGroupRelationXml>(relation, "R"));
}

TEST(CameraGroups, ListChildrenOfAnyNameAreReadAsTheListsClass)
{
    DomainVectorContainer<CameraGroup> list;
    // Three elements are there before the read, so a size of 1 afterwards shows that the list is
    // replaced; appending would give 4.
    list.elements.resize(3);
    modeltest::read<CameraGroupXml>(
        "<CameraGroupList><CycleGroup GroupId=\"5\" GroupName=\"cycle\" DisplayPictureNum=\"4\" "
        "CycleInterval=\"9\" /></CameraGroupList>",
        list);
    ASSERT_EQ(1u, list.elements.size());
    EXPECT_EQ(5, list.elements[0].getGroupId());
    EXPECT_EQ("cycle", list.elements[0].getGroupName());
    EXPECT_EQ(0, list.elements[0].getSupGroupId());
    EXPECT_EQ(0, list.elements[0].getGroupLevel());
}

}  // namespace
