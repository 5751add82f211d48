/*
 * Pins the domain table row by row count, id, name, class name, list name and area, and checks
 * that its three look-ups agree with those rows. The tests read rows through allRows or by index,
 * and turn a look-up's result, a row index or -1, back into a row with domainTableEntry. Several
 * totals depend on each other: 620 rows are 612 names plus 8 doubled ones, and also the sum of the
 * id blocks and of the areas. A row added, removed or moved therefore needs matching changes in
 * several tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/registry/DomainTable.h"

namespace {

// Collects pointers in table order, which the tests on doubled names rely on. The pointers are
// used after the loop ends, so domainTableEntry has to return references to rows that stay in
// place.
std::vector<const DomainTableEntry*> allRows()
{
    std::vector<const DomainTableEntry*> rows;
    for (std::size_t k = 0; k < domainTableSize(); ++k) {
        rows.push_back(&domainTableEntry(k));
    }
    return rows;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    // compare clamps the length to the end of the text, so a text shorter than the prefix compares
    // unequal instead of throwing.
    return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(DomainTable, HasSixHundredTwentyRowsWithDistinctIds)
{
    ASSERT_EQ(domainTableSize(), 620u);
    std::set<int> ids;
    for (const DomainTableEntry* row : allRows()) {
        // insert reports false in second when the id is already there, so a duplicate fails at its
        // own row and prints the id.
        EXPECT_TRUE(ids.insert(row->typeId).second) << row->typeId;
    }
    EXPECT_EQ(ids.count(99999), 0u);
}

TEST(DomainTable, IdsFallIntoSixBlocks)
{
    struct Block {
        int first;
        int last;
        int count;
    };
    // Both ends are inclusive and the blocks don't overlap, so no row is counted twice. The counts
    // are smaller than the ranges because the blocks have gaps: 0..428 spans 429 ids but holds 346
    // rows.
    const Block blocks[] = {{0, 428, 346},    {801, 1131, 123}, {1800, 1919, 20},
                            {2001, 2048, 31}, {4500, 4514, 13}, {5001, 5332, 87}};
    int total = 0;
    for (const Block& block : blocks) {
        int count = 0;
        for (const DomainTableEntry* row : allRows()) {
            if (row->typeId >= block.first && row->typeId <= block.last) {
                ++count;
            }
        }
        EXPECT_EQ(count, block.count) << block.first << ".." << block.last;
        total += count;
    }
    // 346 + 123 + 20 + 31 + 13 + 87 = 620, the size of the whole table, so no row can lie outside
    // the six blocks.
    EXPECT_EQ(total, 620);
}

// Sorts each row into one of three groups: class name equal to the registered name, a body class
// with "Et" in front of it, or a true renaming. The groups must add up to the table: 513 + 104 + 3
// = 620.
TEST(DomainTable, ClassNamesFollowTheRegisteredName)
{
    int same = 0;
    int bodies = 0;
    std::map<std::string, std::string> renamed;
    for (const DomainTableEntry* row : allRows()) {
        const std::string name = row->name;
        const std::string className = row->className;
        if (className == name) {
            ++same;
        } else if (row->area == DomainArea::Body) {
            EXPECT_EQ(className, "Et" + name);
            ++bodies;
        } else {
            renamed[name] = className;
        }
        // Checked for each row and in both directions: a body class must start with "Et", and a
        // class of another area must not. A new class outside the Body area whose name happens to
        // begin with these letters would fail here.
        EXPECT_EQ(row->area == DomainArea::Body, startsWith(className, "Et")) << className;
    }
    EXPECT_EQ(same, 513);
    EXPECT_EQ(bodies, 104);
    // The left side is the name used for look-ups, the right side the class. The spelling "Ablity"
    // is part of the registered name, so correcting it in the table would change what callers can
    // find.
    const std::map<std::string, std::string> expected = {{"BlindAreaInfoV2", "BlindAreaInfo"},
                                                         {"ScanAbilityParamV2", "ScanAbilityParam"},
                                                         {"AbnormalSpeedAblity", "AbnormalSpeedAbility"}};
    EXPECT_EQ(renamed, expected);
}

// A name may stand in two rows with different ids. Look-ups by name or by list name then give the
// earlier row, so the second one can be reached only through its id. Reordering the table would
// silently change which class a name stands for.
TEST(DomainTable, EightNamesAreRegisteredTwiceAndTheFirstWins)
{
    struct Doubled {
        const char* name;
        int firstId;
        const char* firstClass;
        int secondId;
    };
    // In seven pairs the first row's class carries the plain name. AlarmOutId is the other way
    // round: 1106 comes first with EtAlarmOutId, so the name gives the body class.
    const Doubled doubled[] = {
        {"AlarmOutId", 1106, "EtAlarmOutId", 5079},
        {"DeviceSummaryInfo", 409, "DeviceSummaryInfo", 802},
        {"HostNetwork", 410, "HostNetwork", 816},
        {"ImageFormat", 143, "ImageFormat", 1107},
        {"RecordPolicy", 411, "RecordPolicy", 804},
        {"RecordState", 282, "RecordState", 1015},
        {"RecordTimeSegment", 413, "RecordTimeSegment", 811},
        {"ScheduleTime", 414, "ScheduleTime", 805},
    };
    std::map<std::string, std::vector<int>> idsByName;
    for (const DomainTableEntry* row : allRows()) {
        // Ids are appended in table order, so the vector comparison below checks which row comes
        // first as well as which two ids share the name.
        idsByName[row->name].push_back(row->typeId);
    }
    EXPECT_EQ(idsByName.size(), 612u);
    std::set<std::string> twice;
    for (const auto& [name, ids] : idsByName) {
        if (ids.size() > 1) {
            twice.insert(name);
        }
    }
    // Eight names here and eight entries above, each found with exactly two ids, leave no room for
    // a further doubled name or for a third row of one.
    EXPECT_EQ(twice.size(), 8u);
    for (const Doubled& d : doubled) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(idsByName[d.name], (std::vector<int>{d.firstId, d.secondId}));
        const int k = findDomainByName(d.name);
        // Stops the test on a missing name, because a negative index converted to std::size_t
        // would become a huge row number in the next call.
        ASSERT_GE(k, 0);
        EXPECT_EQ(domainTableEntry(k).typeId, d.firstId);
        EXPECT_STREQ(domainTableEntry(k).className, d.firstClass);
        const int list = findDomainByListName(std::string(d.name) + "List");
        ASSERT_GE(list, 0);
        EXPECT_EQ(domainTableEntry(list).typeId, d.firstId);
    }
}

// Walks the table once and compares each look-up with the index it should give. For the second
// RecordState row, id 1015 gives that row's own index, while its name and list name give the index
// of id 282.
TEST(DomainTable, EveryRowIsFoundByIdAndItsNameFindsTheFirstRowOfThatName)
{
    std::map<std::string, int> firstByName;
    for (std::size_t k = 0; k < domainTableSize(); ++k) {
        const DomainTableEntry& row = domainTableEntry(k);
        // emplace leaves an existing entry alone, so the map keeps the lowest index of each name.
        // It must run before the comparisons, which read the entry through operator[].
        firstByName.emplace(row.name, static_cast<int>(k));
        EXPECT_EQ(findDomainByTypeId(row.typeId), static_cast<int>(k));
        EXPECT_EQ(findDomainByName(row.name), firstByName[row.name]) << row.name;
        // This also shows that rows with different names never share a list name: the look-up
        // gives one index, and the row with the other name would fail.
        EXPECT_EQ(findDomainByListName(domainListName(row)), firstByName[row.name]) << row.name;
    }
}

TEST(DomainTable, ListNamesAreTheNamePlusListWithFiveExceptionsAndTheBareNames)
{
    // Keyed by type id rather than by name, since a doubled name would be ambiguous. Row 302 shows
    // the pattern: it is registered as ScanAbilityParamV2, but its list is ScanAbilityParamList.
    std::map<int, std::string> exceptions = {{242, "PTZNorthV2List"},
                                             {247, "PTZPointParamV2List"},
                                             {254, "PTZSpeedParamV2List"},
                                             {265, "PTZTraceCmdItemV1List"},
                                             {302, "ScanAbilityParamList"}};
    // Lists that their classes file under the bare registered name.
    const std::map<int, std::string> bare = {{423, "P2PParam"},
                                             {1889, "AudioProcessInfo"},
                                             {1911, "AudioProcessAbility"},
                                             {4505, "FisheyePTZPreset"},
                                             {5210, "MessageControlUIOperate"},
                                             {5221, "TranspondServiceParam"},
                                             {5250, "HeterlogousOutputParam"},
                                             {5260, "OperateLogInfo"},
                                             {5300, "LayoutVDRectInfo"},
                                             {5302, "LiveVideoPlayerParam"},
                                             {5311, "MessageMediaPlayerEvent"},
                                             {1916, "ExternUARTAbility"},
                                             {5152, "UpdateSoftware"},
                                             {5332, "SystemRebootType"},
                                             {4501, "FisheyeDewarpMode"},
                                             {4502, "FisheyeDewarpModeParam"},
                                             {4503, "FisheyeMountAbility"},
                                             {4504, "FisheyeMountParam"},
                                             {4506, "FisheyeRegionDewarp"},
                                             {4507, "FisheyeVideoAbility"},
                                             {4508, "FisheyeVideoLayout"},
                                             {4509, "RegionDewarp"},
                                             {4510, "FisheyeAbility"},
                                             {4513, "FisheyeParam"},
                                             {1917, "PortMapping"},
                                             {1918, "DevicePortMappingParam"},
                                             {90, "DDNSParam"},
                                             {5028, "TarvekDDNSAbility"},
                                             {1913, "NetworkPrivilegeInfo"},
                                             {1914, "NetworkPrivilegeAbility"},
                                             {5304, "RecordPlaybackParam"},
                                             {5305, "RecordChannelPlayback"},
                                             {1893, "BlindTypeAbility"},
                                             {2001, "AbnormalSpeedAblity"},
                                             {2002, "AbnormalSpeedParam"},
                                             {2006, "ConverseAbility"},
                                             {2007, "ConverseParam"},
                                             {2009, "LoiterAbility"},
                                             {2010, "LoiterParam"},
                                             {2012, "MultiLoiterAbility"},
                                             {2013, "MultiLoiterParam"},
                                             {2015, "MultiTripWireAbility"},
                                             {2016, "MultiTripWireParam"},
                                             {2018, "NoParkingAbility"},
                                             {2019, "NoParkingParam"},
                                             {2021, "ObjLeftAbility"},
                                             {2022, "ObjLeftParam"},
                                             {2024, "ObjMovedParam"},
                                             {2026, "ObjMovedAbility"},
                                             {2027, "PerimeterAbility"},
                                             {2028, "PerimeterParam"},
                                             {2030, "TripWireAbility"},
                                             {2031, "TripWireParam"},
                                             {145, "IntelligenceLibInfo"},
                                             {2004, "AdvancedAbility"},
                                             {2005, "AdvancedParam"},
                                             {2033, "SignalBadAbility"},
                                             {2034, "SignalBadParam"},
                                             {2038, "CameraTamperParam"},
                                             {2039, "CameraTamperAbility"},
                                             {2040, "HCNTAbility"},
                                             {2043, "HCNTParam"},
                                             {2044, "HCNTQueryCondition"},
                                             {2046, "HCNTQueryResult"},
                                             {2048, "CLBRParam"}};
    int bareRows = 0;
    for (const DomainTableEntry* row : allRows()) {
        // Adds 1 for each row marked with kBareListName. An equal count, together with the check
        // of each listed id below, proves that the marked rows are exactly those in the map.
        bareRows += row->listNameOverride == kBareListName;
    }
    EXPECT_EQ(bareRows, static_cast<int>(bare.size()));
    for (const auto& [id, name] : bare) {
        const int k = findDomainByTypeId(id);
        ASSERT_GE(k, 0) << name;
        EXPECT_EQ(domainTableEntry(k).listNameOverride, kBareListName) << name;
        EXPECT_STREQ(domainTableEntry(k).name, name.c_str());
        // The bare name works as a list name and, by the next check, the name with "List" added
        // does not. For id 90, "DDNSParam" finds the row and "DDNSParamList" gives -1.
        EXPECT_EQ(findDomainByListName(name), k) << name;
        EXPECT_EQ(findDomainByListName(name + "List"), -1) << name;
        // Merges the bare names into the exceptions, so the loop below needs one map to decide
        // each row's list name. It has to happen before that loop.
        exceptions.emplace(id, name);
    }
    for (const DomainTableEntry* row : allRows()) {
        auto it = exceptions.find(row->typeId);
        // A row outside the map follows the general rule, so HostNetwork becomes HostNetworkList.
        const std::string expected = it != exceptions.end() ? it->second : std::string(row->name) + "List";
        EXPECT_EQ(domainListName(*row), expected) << row->typeId;
    }
    // These are the names the general rule, or the V2 name, would suggest for the five exceptions.
    // They must stay unknown, so that a list is not found under two names.
    for (const char* absent : {"PTZNorthList", "PTZPointParamList", "PTZSpeedParamList",
                               "PTZTraceCmdItemList", "ScanAbilityParamV2List"}) {
        EXPECT_EQ(findDomainByListName(absent), -1) << absent;
    }
}

// The suffix is added even when the name already ends in "List", so StringList has the list name
// StringListList. Code that strips or skips a repeated suffix would break both rows.
TEST(DomainTable, NamesContainingListHaveDoubledListNames)
{
    std::set<std::string> withList;
    for (const DomainTableEntry* row : allRows()) {
        if (std::strstr(row->name, "List") != nullptr) {
            withList.insert(row->name);
        }
    }
    EXPECT_EQ(withList, (std::set<std::string>{"HoldTypeList", "StringList"}));
    EXPECT_EQ(domainTableEntry(findDomainByListName("HoldTypeListList")).typeId, 1079);
    EXPECT_EQ(domainTableEntry(findDomainByListName("StringListList")).typeId, 1029);
    // StringList is a registered name but not a list name, which keeps an object and a list of
    // such objects apart.
    EXPECT_EQ(findDomainByListName("StringList"), -1);
}

TEST(DomainTable, LookupsAreExactAndCaseSensitive)
{
    // Near misses stand beside the names that work: other case, a trailing blank, and class names.
    // "Result" finds row 801 while "EtResult" finds nothing, because the look-up compares
    // registered names and never class names.
    const struct {
        const char* name;
        int typeId;  // -1: no row
    } cases[] = {
        {"HostNetwork", 410},
        {"hostnetwork", -1},
        {"HOSTNETWORK", -1},
        {"HostNetwork ", -1},
        {"Result", 801},
        {"EtResult", -1},
        {"BaseDomain", 0},
        {"BlindAreaInfoV2", 52},
        {"BlindAreaInfo", -1},
        {"ScanAbilityParamV2", 302},
        {"ScanAbilityParam", -1},
        {"AbnormalSpeedAblity", 2001},
        {"AbnormalSpeedAbility", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        const int k = findDomainByName(c.name);
        // Turns a missing row into -1 before the index is used, so one comparison serves both
        // found and absent names.
        EXPECT_EQ(k < 0 ? -1 : domainTableEntry(k).typeId, c.typeId) << '"' << c.name << '"';
    }
}

TEST(DomainTable, IdsOfClassesOutsideTheTableAreNotRows)
{
    // Most of these ids lie inside a block's range, so a look-up that tested only the range would
    // wrongly accept them. In the 4500 block, 4511 and 4512 are the only gaps: 15 possible ids, 13
    // rows. The last value shows that -1, the answer for no row, is no id itself.
    const int outside[] = {7,    58,   80,   244,  416,  427,  1067,  1125, 1801, 1802, 1803, 1804, 1805,
                           1806, 1807, 1808, 1809, 1810, 1811, 1812,  1813, 1851, 1853, 1854, 1856, 1859,
                           1863, 1864, 1866, 1867, 1872, 1874, 1879,  1880, 1881, 1882, 1883, 1884, 1885,
                           1886, 1887, 1888, 1890, 1912, 1915, 1969,  2000, 2003, 2008, 2011, 2014, 2017,
                           2020, 2023, 2025, 2029, 2032, 2036, 2037,  2042, 2045, 4511, 4512, 5000, 5002,
                           5003, 5013, 5015, 5107, 5108, 5251, 99999, -1};
    for (int id : outside) {
        EXPECT_EQ(findDomainByTypeId(id), -1) << id;
    }
}

TEST(DomainTable, AreasHaveTheirClassCounts)
{
    std::map<DomainArea, int> counts;
    for (const DomainTableEntry* row : allRows()) {
        // operator[] starts an unseen area at 0. An area without rows gets no key at all, so the
        // map comparison notices a vanished area as well as an unexpected one.
        ++counts[row->area];
    }
    // The counts add up to 620. Body's 104 matches the "Et" classes counted above, and the other
    // areas make 516, which is the 513 unchanged names plus the 3 renamed ones.
    const std::map<DomainArea, int> expected = {
        {DomainArea::Value, 22},   {DomainArea::Device, 83},     {DomainArea::Network, 75},
        {DomainArea::Video, 53},   {DomainArea::ImageAudio, 40}, {DomainArea::Storage, 72},
        {DomainArea::Alarm, 70},   {DomainArea::Analytics, 37},  {DomainArea::Ptz, 34},
        {DomainArea::Display, 30}, {DomainArea::Body, 104}};
    EXPECT_EQ(counts, expected);
}

// Looks up by id, so it also reaches rows hidden behind a doubled name: 802 gives
// EtDeviceSummaryInfo, although the name DeviceSummaryInfo leads to 409. Several samples are the
// first or last id of a block, such as 428, 1131 and 1919.
TEST(DomainTable, SampleRowsFromEachBlock)
{
    const struct {
        int typeId;
        const char* name;
        const char* className;
    } cases[] = {
        {0, "BaseDomain", "BaseDomain"},
        {52, "BlindAreaInfoV2", "BlindAreaInfo"},
        {144, "InetAddr", "InetAddr"},
        {332, "QKString", "QKString"},
        {428, "RaidGlobalConfig", "RaidGlobalConfig"},
        {802, "DeviceSummaryInfo", "EtDeviceSummaryInfo"},
        {806, "ChannelId", "ChannelId"},
        {1029, "StringList", "EtStringList"},
        {1131, "TimeOut", "TimeOut"},
        {1800, "HardwareInfo", "HardwareInfo"},
        {1919, "MotionDetectionStreamReq", "EtMotionDetectionStreamReq"},
        {2001, "AbnormalSpeedAblity", "AbnormalSpeedAbility"},
        {4500, "VideoRect", "VideoRect"},
        {5035, "QKInterger", "QKInterger"},
        {5079, "AlarmOutId", "AlarmOutId"},
        {5332, "SystemRebootType", "SystemRebootType"},
    };
    for (const auto& c : cases) {
        const int k = findDomainByTypeId(c.typeId);
        ASSERT_GE(k, 0) << c.typeId;
        EXPECT_STREQ(domainTableEntry(k).name, c.name);
        EXPECT_STREQ(domainTableEntry(k).className, c.className);
    }
}

}  // namespace
