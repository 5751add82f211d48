// The opens' answers when their objects cannot be made or an allocation
// throws inside the call. This program replaces the global allocation
// functions (the library, loaded into it, uses them too) so that a test can
// fail the next allocation of one kind on its own thread; its own program,
// so that no other test runs beside the replacement. ThreadSanitizer's
// runtime defines the allocation functions for good: there the test is
// skipped (it tests no concurrency).

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "netclient/DevlinkApi.h"
#include "tests/netclient/DevlinkLibrary.h"
#include "tools/commdev/CommDevice.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DEVLINK_ALLOC_FIXED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define DEVLINK_ALLOC_FIXED 1
#endif

namespace {

// Armed per thread: the library's own threads and the device's never fail.
// t_nothrowLeft counts down the non-throwing allocations; the one that
// brings it to 0 fails.
thread_local int t_nothrowLeft = 0;
thread_local bool t_failThrowing = false;

#ifndef DEVLINK_ALLOC_FIXED

void* Allocate(std::size_t size)
{
    return std::malloc(size != 0 ? size : 1);
}

void* AllocateNothrow(std::size_t size) noexcept
{
    if (t_nothrowLeft > 0 && --t_nothrowLeft == 0)
        return nullptr;
    return Allocate(size);
}

void* AllocateThrowing(std::size_t size)
{
    if (t_failThrowing) {
        t_failThrowing = false;
        throw std::bad_alloc();
    }
    void* p = Allocate(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
#endif

}  // namespace

#ifndef DEVLINK_ALLOC_FIXED

void* operator new(std::size_t size)
{
    return AllocateThrowing(size);
}
void* operator new[](std::size_t size)
{
    return AllocateThrowing(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateNothrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateNothrow(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
#endif

namespace {

enum class Fault { nothrowNull, throwing };

class DevlinkExportAlloc : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifdef DEVLINK_ALLOC_FIXED
        GTEST_SKIP() << "the allocation functions cannot be replaced here";
#endif
        ASSERT_TRUE(lib.Loaded()) << dlerror();
        ASSERT_TRUE(device.Start());
    }

    // The open with an allocation of the fault's kind failing on this
    // thread (the first throwing one, the nth non-throwing one); the handle
    // must stay as it was.
    int OpenWith(Fault fault, int nth, const std::function<int(void**)>& open)
    {
        void* const untouched = reinterpret_cast<void*>(0x5a5a);
        void* handle = untouched;
        if (fault == Fault::nothrowNull)
            t_nothrowLeft = nth;
        else
            t_failThrowing = true;
        const int rc = open(&handle);
        const bool consumed = fault == Fault::nothrowNull ? t_nothrowLeft == 0 : !t_failThrowing;
        t_nothrowLeft = 0;
        t_failThrowing = false;
        EXPECT_TRUE(consumed) << "the open made no allocation of that kind";
        EXPECT_EQ(handle, untouched);
        return rc;
    }

    DevlinkLibrary lib;
    CommDevice device{CommDevice::Script()};
};

// Each open answers what its interface names when its channel, the
// channel's packet buffer, its owner or the owner's buffer cannot be made
// (a null from a non-throwing allocation) and when an allocation throws
// inside the call: a login and a live stream 120 and 999; a picture
// channel, talk, a decoder, a record search and a record file 1 for both.
TEST_F(DevlinkExportAlloc, OpensAnswerTheirOwnCodesForFailedAllocations)
{
    const char* ip = "127.0.0.1";
    const uint16_t port = device.Port();
    _OPEN_PREVIEW_INFO_S preview{};
    _OPEN_PICTURE_INFO_S picture{};
    _OPEN_DECODER_INFO_S decoder{};
    _REC_FILE_OPEN_S file{};
    auto startDecoder =
        lib.Get<_ERR_MSG_E (*)(char*, unsigned short, char*, char*, char*, _OPEN_DECODER_INFO_S*, void*&,
                               void*)>("_Z16NET_StartDecoderPctS_S_S_P20_OPEN_DECODER_INFO_SRPvS2_");
    ASSERT_NE(startDecoder, nullptr);
    std::string address = ip, id = "ID", user = "admin", password = "12345";

    struct Open {
        const char* what;
        int notMade;
        int exception;
        std::function<int(void**)> call;
    };
    const std::vector<Open> opens = {
        {"login", 120, 999,
         [&](void** h) {
             return DEVLINK_FN(lib, NET_Login)(ip, port, "ID", "admin", "12345", 0, h, nullptr);
         }},
        {"preview", 120, 999,
         [&](void** h) {
             return DEVLINK_FN(lib, NET_OpenPreviewChn)(ip, port, "ID", "admin", "12345", &preview, h,
                                                        nullptr);
         }},
        {"picture", 1, 1,
         [&](void** h) {
             return DEVLINK_FN(lib, NET_OpenPicChn)(ip, port, "ID", "admin", "12345", &picture, h, nullptr);
         }},
        {"talk", 1, 1,
         [&](void** h) {
             return DEVLINK_FN(lib, NET_StartTalk)(ip, port, "ID", "admin", "12345", nullptr, 0, h, nullptr);
         }},
        {"decoder", 1, 1,
         [&](void** h) {
             return int(startDecoder(address.data(), port, id.data(), user.data(), password.data(), &decoder,
                                     *h, nullptr));
         }},
        {"record search", 1, 1,
         [&](void** h) {
             return DEVLINK_FN(lib, NET_StartFindRecFIleService)(ip, port, "admin", "12345", h);
         }},
        {"record file", 1, 1,
         [&](void** h) {
             return DEVLINK_FN(lib, NET_OpenRecFile)(ip, port, "ID", "admin", "12345", &file, h);
         }},
    };
    // The non-throwing allocations of an open, in order: the channel, the
    // channel's packet buffer, the owner; a picture channel's picture buffer
    // and a live stream's frame buffer come fifth.
    for (const Open& o : opens) {
        std::vector<int> made = {1, 2, 3};
        if (o.what == std::string("picture") || o.what == std::string("preview"))
            made.push_back(5);
        for (int nth : made) {
            SCOPED_TRACE(std::string(o.what) + ", allocation " + std::to_string(nth) + " not made");
            EXPECT_EQ(OpenWith(Fault::nothrowNull, nth, o.call), o.notMade);
        }
        SCOPED_TRACE(std::string(o.what) + ", an allocation throws");
        EXPECT_EQ(OpenWith(Fault::throwing, 1, o.call), o.exception);
    }
}

// A broadcast device whose channel cannot be made (or its packet buffer) is
// refused with 120 at once, not listed to fail on its open thread later.
TEST_F(DevlinkExportAlloc, BroadcastDeviceNotMadeAnswers120)
{
    ASSERT_EQ(DEVLINK_FN(lib, NET_StartAudioBroadcast)(nullptr), 0);
    for (int nth : {1, 2, 3}) {
        SCOPED_TRACE("allocation " + std::to_string(nth) + " not made");
        EXPECT_EQ(OpenWith(Fault::nothrowNull, nth,
                           [&](void** h) {
                               return DEVLINK_FN(lib, NET_AddAudioBroadcastDev)("127.0.0.1", device.Port(),
                                                                                "ID", "admin", "12345", h);
                           }),
                  120);
    }
    uint32_t size = 0;
    EXPECT_EQ(DEVLINK_FN(lib, NET_GetAllAudioBroadcastDevInfo)(nullptr, &size), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(DEVLINK_FN(lib, NET_CloseAudioBroadcast)(), 0);
}

}  // namespace
