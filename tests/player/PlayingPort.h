#pragma once

// A stream port that plays into a window on the 32-bit memory desktop (YUY2
// declined, so that the pictures stay RGB32 as the references are), its
// loops on a stepping clock from 1000 ms. Opened on construction, each step
// checked, and released on destruction, also when a test stops early.

#include <gtest/gtest.h>

#include <memory>

#include "platform/directdraw/DirectDraw.h"
#include "player/Library.h"
#include "player/Player.h"
#include "player/Vidplay.h"
#include "tests/player/PlayerTestSupport.h"
#include "tests/player/SteppingClock.h"

namespace playertest {

class PlayingPort {
public:
    PlayingPort(int port, int width, int height) : port_(port)
    {
        useMemoryDesktop(32, true);
        window_ = ddraw::MemoryCreateWindow(ddraw::RECT{0, 0, width, height});
        const int lib = PLAY_InitLib(0);
        EXPECT_EQ(lib, 0);
        const int init = PLAY_InitPlayer(port, window_);
        EXPECT_EQ(init, 0);
        const int open = PLAY_OpenStream(port);
        EXPECT_EQ(open, 0);
        player = vidplay::library().slots[port];
        ok_ = lib == 0 && init == 0 && open == 0 && player != nullptr;
    }
    ~PlayingPort()
    {
        player.reset();
        EXPECT_EQ(PLAY_ReleasePlayer(port_), 0);
        EXPECT_EQ(PLAY_ReleaseLib(), 0);
        ddraw::MemoryDestroyWindow(window_);
    }
    PlayingPort(const PlayingPort&) = delete;
    PlayingPort& operator=(const PlayingPort&) = delete;

    // Whether every step of the opening went through and the port has its
    // player.
    bool ok() const { return ok_; }

    SteppingClock clock{1000};
    ScopedPlayClock installed{&clock};
    std::shared_ptr<vidplay::Player> player;

private:
    const int port_;
    ddraw::HWND window_{};
    bool ok_ = false;
};

}  // namespace playertest
