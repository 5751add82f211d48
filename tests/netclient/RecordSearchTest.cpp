/*
 * Checks how answers to record searches are decoded and how a search runs against a simulated
 * device. The first tests build answer bodies by hand and pass them straight to the recsearch
 * functions, so they need no connection. The later ones script a CommDevice, open a CRecFileSearch
 * on a local port, ask questions and compare what the callbacks stored with what was scripted.
 * Those callbacks write to globals that Forget empties. A search must be opened before it is asked
 * anything, and each of these tests ends by stopping it and waiting for the device to see the
 * connection close.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "netclient/ChannelBase.h"
#include "netclient/ChannelOpen.h"
#include "netclient/ClientTCP.h"
#include "netclient/ObjectBase.h"
#include "netclient/RecordSearch.h"
#include "tests/netclient/ChannelFixture.h"
#include "tools/commdev/CommDevice.h"

using Bytes = std::vector<unsigned char>;

namespace {

// Packs a time into 32 bits: six for the years since 2000, four for the month, five each for day
// and hour, six each for minute and second. Nothing is masked, so a field out of range spills into
// the one above it. For example 2001-03-02 04:05:06 is 1<<26 | 3<<22 | 2<<17 | 4<<12 | 5<<6 | 6 =
// 79970630.
uint32_t Packed(int year, int month, int day, int hour, int minute, int second)
{
    return uint32_t(year - 2000) << 26 | uint32_t(month) << 22 | uint32_t(day) << 17 | uint32_t(hour) << 12 |
           uint32_t(minute) << 6 | uint32_t(second);
}

// Writes the low byte first whatever the host's byte order. There is no bounds check: at + 4 must
// not pass the end of bytes.
void Put(Bytes& bytes, size_t at, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(word >> (8 * i));
}

// A 432-byte file record named name, then the 16-byte items.
Bytes FileAnswer(const std::string& name, const std::vector<std::string>& items, size_t trailing = 0)
{
    // The zero fill ends a name shorter than 432 bytes; a name of exactly 432 bytes stays without
    // a zero, which one case relies on.
    Bytes body(432, 0);
    std::memcpy(body.data(), name.data(), std::min<size_t>(name.size(), 432));
    for (const std::string& item : items) {
        Bytes bytes(16, 0);
        std::memcpy(bytes.data(), item.data(), std::min<size_t>(item.size(), 16));
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
    // Fewer than 16 of these bytes make no whole item, so they test how a remainder is handled.
    body.insert(body.end(), trailing, 'x');
    return body;
}

std::vector<std::string> FileRecords(const Bytes& body)
{
    std::vector<std::string> names;
    // The length is bounded by 432 because a name may fill its record without a zero.
    recsearch::ForEachFileRecord(body.data(), uint32_t(body.size()), [&](const unsigned char* record) {
        names.emplace_back(reinterpret_cast<const char*>(record),
                           strnlen(reinterpret_cast<const char*>(record), 432));
    });
    return names;
}

}  // namespace

TEST(RecordSearchAnswerTest, PackedTimesReadAsFourteenDigits)
{
    struct Case {
        uint32_t packed;
        const char* text;
    };
    // The last two cases show that fields are printed without a calendar check: zero gives month
    // 00 and day 00, and all bits set give year 63, month 15, day 31, hour 31, minute 63 and
    // second 63.
    const Case cases[] = {
        {Packed(2001, 3, 2, 4, 5, 6), "20010302040506"},
        {Packed(2063, 12, 31, 23, 59, 59), "20631231235959"},
        {0, "20000000000000"},
        {0xFFFFFFFFu, "20631531316363"},
    };
    for (const Case& c : cases) {
        char text[15];
        recsearch::PackedTimeText(c.packed, text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(RecordSearchAnswerTest, FileAnswersGiveTheRecordAndItsItems)
{
    struct Case {
        const char* name;
        Bytes body;
        std::vector<std::string> records;
    };
    std::string unterminated(432, 'n');
    // The dot stands five characters from the end, so the eight characters of time before it start
    // at 427 - 8 = 419. The 12-character item put there ends at 431, which leaves the last byte
    // for a zero.
    unterminated[427] = '.';
    const Case cases[] = {
        {"a body of exactly 432 bytes: one record", FileAnswer("a/12_00_00.264", {}), {"a/12_00_00.264"}},
        {"items name further files; 8 trailing bytes are ignored",
         FileAnswer("a/12_00_00.264", {"13_00_00.264", "14_10_00.264"}, 8),
         {"a/12_00_00.264", "a/13_00_00.264", "a/14_10_00.264"}},
        {"an item without its underscores gives no record",
         FileAnswer("a/12_00_00.264", {"13-00_00.264", "13_00-00.264", "15_00_00.264"}),
         {"a/12_00_00.264", "a/15_00_00.264"}},
        {"a five-character ending loses its last character",
         FileAnswer("a/12_00_00.2644", {"13_00_00.264"}),
         {"a/12_00_00.2644", "a/13_00_00.264"}},
        {"a name without a file ending names no further files",
         FileAnswer("a/12_00_00_264", {"13_00_00.264"}),
         {"a/12_00_00_264"}},
        {"a name shorter than five characters names no further files",
         FileAnswer("a.bc", {"13_00_00.264"}),
         {"a.bc"}},
        {"an empty name names no further files", FileAnswer("", {"13_00_00.264"}), {""}},
        {"a name without its zero is read within the record",
         FileAnswer(unterminated, {"13_00_00.264"}),
         {unterminated, unterminated.substr(0, 419) + "13_00_00.264"}},
        {"a body shorter than a record gives none", Bytes(431, 'a'), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileRecords(c.body), c.records) << c.name;
}

TEST(RecordSearchAnswerTest, AHashNameCarriesTheItemTimeIntoTheRecord)
{
    const Bytes body = FileAnswer("#a/12_00_00.264", {"13_05_07.264"});
    // Whole records are kept here, since FileRecords would stop at the first zero and miss the
    // times behind the name.
    std::vector<Bytes> records;
    recsearch::ForEachFileRecord(body.data(), uint32_t(body.size()), [&](const unsigned char* record) {
        records.emplace_back(record, record + 432);
    });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(records[1].data()), "#a/13_05_07.264");
    // The new name takes bytes 0 to 14 and its zero byte 15, so the first time text starts right
    // after it; the others follow 20 bytes apart.
    for (size_t at : {16, 36, 56, 76, 96})
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(records[1].data() + at), 8), "13:05:07") << at;
}

TEST(RecordSearchAnswerTest, ExAnswersEndAtTheLastRecord)
{
    struct Case {
        const char* name;
        size_t length;
        std::vector<int> lastFlags;  // per 20-byte record
        size_t records;
        bool last;
    };
    // Only whole 20-byte records count: 45 bytes hold two and leave 5 over. The record that
    // carries the flag is still handed on, but the one after it is not, so flags 0, 1, 0 give two
    // records.
    const Case cases[] = {
        {"45 bytes: two records", 45, {0, 0}, 2, false},
        {"the last-record flag ends the answer", 60, {0, 1, 0}, 2, true},
        {"19 bytes: none", 19, {}, 0, false},
    };
    for (const Case& c : cases) {
        Bytes body(c.length, 0);
        for (size_t i = 0; i < c.lastFlags.size(); ++i) {
            // Within a record, byte 6 is the last-record flag, and the packed start and end times
            // lie at 8 and 12. For the second record the flag is therefore at byte 26.
            body[i * 20 + 6] = uint8_t(c.lastFlags[i]);
            Put(body, i * 20 + 8, Packed(2001, 3, 2, 4, 5, 6));
            Put(body, i * 20 + 12, Packed(2001, 3, 2, 5, 0, 0));
        }
        std::vector<std::string> texts;
        const bool last = recsearch::ForEachExRecord(
            body.data(), uint32_t(body.size()),
            [&](const unsigned char* r) { texts.emplace_back(reinterpret_cast<const char*>(r + 20)); });
        EXPECT_EQ(last, c.last) << c.name;
        ASSERT_EQ(texts.size(), c.records) << c.name;
        for (const std::string& text : texts)
            EXPECT_EQ(text, "20010302040506-20010302050000") << c.name;
    }
}

namespace {

// The callbacks are set as plain functions and cannot capture a test's locals, hence globals. No
// lock guards them; the tests read them after the question has returned.
std::vector<std::string> g_names;
std::vector<uint32_t> g_nvsLengths;

void OnFile(uintptr_t user, const _REC_FILE_FOUND_S* record)
{
    // A record that comes with another user value is not stored, so a value lost on the way shows
    // up as missing names.
    if (user == 0x77)
        g_names.emplace_back(record->name, strnlen(record->name, sizeof record->name));
}

void OnNvs(const unsigned char*, uint32_t length)
{
    g_nvsLengths.push_back(length);
}

class RecordSearchTest : public ChannelFixture {
protected:
    void Forget() override
    {
        g_names.clear();
        g_nvsLengths.clear();
    }

    // A device whose record opens are answered with the command given and
    // search value 0x5150, and whose questions get the replies given.
    static CommDevice::Script Script(uint32_t answerCommand,
                                     std::vector<CommDevice::SearchReply> searches = {})
    {
        CommDevice::Script script;
        // This value must come back as the sequence of each question's head, which the file
        // question's test checks.
        script.replyWord8 = 0x5150;
        script.opens[commwire::kOpenRecord].answerCommand = answerCommand;
        script.searches = std::move(searches);
        return script;
    }
    // NET_StartFindRecFileServiceEx's steps.
    static CRecFileSearch* Open(CommDevice& device, bool& marked)
    {
        auto* channel = new ClientTCP;
        auto* search = new CRecFileSearch(channel);
        // This reference holds the channel during Open only. Afterwards a test takes its own
        // through CheckHandle before it asks anything.
        channel->AddRef();
        // ASSERT macros cannot be used in a function that returns a value, so a failed open is
        // reported but the search is returned all the same.
        EXPECT_EQ(search->Open("127.0.0.1", device.Port(), "admin", "12345", marked), 0);
        channel->Release();
        return search;
    }
};

}  // namespace

TEST_F(RecordSearchTest, AFileQuestionTakesAnswersUntilAnEmptyOne)
{
    CommDevice::SearchReply files;
    // The first answer holds a record and one item, which makes two names; the second holds a
    // record alone. Three callbacks are expected in all.
    files.answers = {FileAnswer("a/01_00_00.264", {"02_00_00.264"}), FileAnswer("b/03_00_00.264", {})};
    CommDevice::SearchReply nvs;
    nvs.answers = {Bytes(100, 1)};
    nvs.endResult = 55;
    CommDevice device(Script(0, {files, nvs}));
    ASSERT_TRUE(device.Start());
    // Starts as the opposite of the expected value, so the check also proves that Open sets it.
    bool marked = true;
    CRecFileSearch* search = Open(device, marked);
    EXPECT_FALSE(marked);
    // The calls hold a channel reference, as the exports do.
    HandleRef hold = CheckHandle(ObjectKind::recordSearch, search);
    ASSERT_TRUE(hold);
    _REC_FIND_FILE_S criteria{};
    criteria.userValue = 0x77;
    std::strcpy(criteria.text, "cam1");
    // Four different bytes make the byte order visible: they are expected in the question as 4, 3,
    // 2, 1.
    criteria.sentSecond = 0x01020304;
    criteria.sentFirst = 9;
    criteria.callback = OnFile;
    // The device's answers, two records and the end, arrive in one write:
    // the device is paced, each goes to the callback whole.
    EXPECT_EQ(search->FindRecFile(criteria), 0);
    EXPECT_EQ(g_names, (std::vector<std::string>{"a/01_00_00.264", "a/02_00_00.264", "b/03_00_00.264"}));
    ASSERT_TRUE(device.WaitForPackets(1));
    const CommDevice::Packet question = device.Packets().at(0);
    EXPECT_EQ(question.head.command, 32u);
    EXPECT_EQ(question.head.sequence, 0x5150u);
    // One byte of sentFirst, four of sentSecond, six zeros and the four characters of "cam1"
    // without their zero: 1 + 4 + 6 + 4 = 15. The NVS question below has no text, hence its 11.
    EXPECT_EQ(question.head.length, 15u);
    // The question's content starts after a head of 28 bytes.
    EXPECT_EQ(Bytes(question.bytes.begin() + 28, question.bytes.end()),
              (Bytes{9, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 'c', 'a', 'm', '1'}));
    EXPECT_EQ(Bytes(question.bytes.begin() + 12, question.bytes.begin() + 24), Bytes(12, 0));

    // A question after the end runs again; the device's result ends it.
    _REC_FIND_NVS_S criteriaNvs{};
    criteriaNvs.sentFirst = 7;
    criteriaNvs.callback = OnNvs;
    // The end result scripted for the device is what the call returns, even though an answer was
    // delivered before it.
    EXPECT_EQ(search->FindRecNVS(criteriaNvs), 55);
    EXPECT_EQ(g_nvsLengths, (std::vector<uint32_t>{100}));
    ASSERT_TRUE(device.WaitForPackets(2));
    EXPECT_EQ(device.Packets().at(1).head.command, 31u);
    EXPECT_EQ(device.Packets().at(1).head.length, 11u);
    search->Stop();
    EXPECT_TRUE(device.WaitForPeerCloses(1));
}

TEST_F(RecordSearchTest, AMarkedOpenAnswerIsReported)
{
    CommDevice device(Script(58));
    ASSERT_TRUE(device.Start());
    bool marked = false;
    CRecFileSearch* search = Open(device, marked);
    EXPECT_TRUE(marked);
    HandleRef hold = CheckHandle(ObjectKind::recordSearch, search);
    ASSERT_TRUE(hold);
    search->Stop();
    EXPECT_TRUE(device.WaitForPeerCloses(1));
}

// Questions asked back to back: each one's answers reach its callback, also
// when the next question starts before the receive thread has seen that the
// previous end packet was taken.
TEST_F(RecordSearchTest, QuestionsBackToBackEachGetTheirAnswers)
{
    ChannelBase::SetReplyWaitMs(300);
    CommDevice::SearchReply reply;
    reply.answers = {Bytes(20, 1)};
    // One reply is scripted for 40 questions, so the test relies on the device giving it again for
    // each.
    CommDevice device(Script(0, {reply}));
    ASSERT_TRUE(device.Start());
    bool marked = false;
    CRecFileSearch* search = Open(device, marked);
    HandleRef hold = CheckHandle(ObjectKind::recordSearch, search);
    ASSERT_TRUE(hold);
    _REC_FIND_NVS_S criteria{};
    criteria.callback = OnNvs;
    constexpr int kQuestions = 40;
    for (int i = 0; i < kQuestions; ++i)
        ASSERT_EQ(search->FindRecNVS(criteria), 0) << i;
    // Comparing the whole list catches an answer that is lost as well as one delivered twice.
    EXPECT_EQ(g_nvsLengths, std::vector<uint32_t>(kQuestions, 20));
    search->Stop();
    EXPECT_TRUE(device.WaitForPeerCloses(1));
}
