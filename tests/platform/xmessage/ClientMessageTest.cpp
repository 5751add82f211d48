// Posted messages reach an X11 window as client messages: a virtual X server
// of the test's own, a window made on a second connection, and the event
// read back there.
#include "platform/xmessage/ClientMessage.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/EnvironmentSkip.h"
#include "tests/support/VirtualScreen.h"

extern char** environ;

namespace {

using testsupport::VirtualScreen;

// The next client message on `c`, waiting at most 5 s; null when none came.
xcb_client_message_event_t* nextClientMessage(xcb_connection_t* c)
{
    // A hundred rounds of 50 ms make the 5 s. A round also ends early when other data arrives, so
    // busy traffic can shorten the wait.
    for (int round = 0; round < 100; ++round) {
        // The queue is emptied before sleeping because xcb may have read events off the socket
        // already, while waiting for a reply; poll would not report those.
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            // The top bit of response_type marks an event made by SendEvent, so it is masked off
            // before comparing. The caller frees the event returned.
            if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE)
                return reinterpret_cast<xcb_client_message_event_t*>(e);
            std::free(e);
        }
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        if (poll(&p, 1, 50) < 0)
            return nullptr;
    }
    return nullptr;
}

TEST(ClientMessage, NoWindowLosesTheMessage)
{
    EXPECT_FALSE(xmessage::PostClientMessage(0, 1, 2, 3));
    // 1 << 40 does not fit the 32 bits of an X11 window id; cut to 32 bits it would read as 0.
    EXPECT_FALSE(xmessage::PostClientMessage(uintptr_t{1} << 40, 1, 2, 3));
}

TEST(ClientMessage, APostReachesTheWindowWithMessagePortAndValue)
{
    if (!testsupport::onPath("Xvfb"))
        SUITE_ENVIRONMENT_SKIP() << "Xvfb is missing (package xvfb); no X11 message test here";
    VirtualScreen screen;
    ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
    // The post takes no display argument, so the environment has to name the test's own server.
    setenv("DISPLAY", screen.display().c_str(), 1);

    xcb_connection_t* c = xcb_connect(screen.display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t window = xcb_generate_id(c);
    // No event mask is selected, so the message arrives only if it is sent with an empty mask,
    // which X delivers to the window's creator.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root->root, 0, 0, 64, 48, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, root->root_visual, 0, nullptr);
    xcb_flush(c);
    // With only_if_exists 0 the atom is made if absent, so either side may intern it first. The
    // reply also shows that the server has handled the window's creation.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c,
        xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(xmessage::kMessageAtom)),
                        xmessage::kMessageAtom),
        nullptr);
    ASSERT_NE(atom, nullptr);
    const xcb_atom_t type = atom->atom;
    std::free(atom);

    struct Case {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
        uint32_t value;  // lParam as it travels
    };
    const Case cases[] = {{0x8123, 9, -1, 0xFFFFFFFFu}, {0x400, 127, 3601, 3601}, {0, 0, 0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lParam);
        ASSERT_TRUE(xmessage::PostClientMessage(window, k.message, k.wParam, k.lParam));
        xcb_client_message_event_t* e = nextClientMessage(c);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->window, window);
        EXPECT_EQ(e->type, type);
        EXPECT_EQ(e->format, 32);
        EXPECT_EQ(e->data.data32[0], k.message);
        EXPECT_EQ(e->data.data32[1], k.wParam);
        EXPECT_EQ(e->data.data32[2], k.value);
        std::free(e);
    }

    // A window the server no longer knows: refused, and the connection
    // stays good for the next post.
    xcb_destroy_window(c, window);
    xcb_flush(c);
    // A flush only sends the request. The server handles one connection's requests in order, so
    // this reply proves the destroy is done before the other connection posts.
    xcb_get_input_focus_reply_t* sync = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    std::free(sync);
    EXPECT_FALSE(xmessage::PostClientMessage(window, 1, 2, 3));
    xcb_window_t second = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, second, root->root, 0, 0, 8, 8, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, root->root_visual, 0, nullptr);
    xcb_flush(c);
    // The same round trip, so that the second window exists before the post.
    sync = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    std::free(sync);
    EXPECT_TRUE(xmessage::PostClientMessage(second, 5, 6, 7));
    xcb_client_message_event_t* e = nextClientMessage(c);
    ASSERT_NE(e, nullptr);
    // A 5 here also shows that the refused post, whose message was 1, left no event ahead of this
    // one.
    EXPECT_EQ(e->data.data32[0], 5u);
    std::free(e);
    xcb_disconnect(c);
}

}  // namespace
