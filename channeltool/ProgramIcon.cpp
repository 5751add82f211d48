/*
 * Holds the program icon as XPM text compiled into the program and hands out a pointer to the one
 * CIcon built from it. No icon file has to be found or loaded at run time.
 */
#include "channeltool/ProgramIcon.h"

namespace {

// 32 x 32: a white T over a green bar on a blue square.
const char* const kIconXpm[] = {"32 32 4 1",
                                "  c None",
                                "b c #1F4E9A",
                                "w c #FFFFFF",
                                "g c #3FB950",
                                "                                ",
                                "                                ",
                                "   bbbbbbbbbbbbbbbbbbbbbbbbbb   ",
                                "  bbbbbbbbbbbbbbbbbbbbbbbbbbbb  ",
                                "  bbbbbbbbbbbbbbbbbbbbbbbbbbbb  ",
                                "  bbbbbbbbbbbbbbbbbbbbbbbbbbbb  ",
                                "  bbbbbbbbbbbbbbbbbbbbbbbbbbbb  ",
                                "  bbbbbbwwwwwwwwwwwwwwwwbbbbbb  ",
                                "  bbbbbbwwwwwwwwwwwwwwwwbbbbbb  ",
                                "  bbbbbbwwwwwwwwwwwwwwwwbbbbbb  ",
                                "  bbbbbbwwwwwwwwwwwwwwwwbbbbbb  ",
                                "  bbbbbbbbbbbbwwwwbbbbbbbbbbbb  ",
                                "  bbbbbbbbbbbbwwwwbbbbbbbbbbbb  ",
                                "  bbbbbbbbbbbbwwwwbbbbbbbbbbbb  ",
                                "  bbbbbbbbbbbbwwwwbbbbbbbbbbbb  ",
                                "  bbbbbbbbbbbbwwwwbbbbbbbbbbbb  ",
                                "  bbbbbbbbbbbbwwwwbbbbbbbbbbbb  ",
                                "  bbbbbbbbbbbbwwwwbbbbbbbbbbbb  ",
                                "  bbbbbbbbbbbbwwwwbbbbbbbbbbbb  ",
                                "  bbbbbbbbbbbbwwwwbbbbbbbbbbbb  ",
                                "  bbbbbbbbbbbbwwwwbbbbbbbbbbbb  ",
                                "  bbbbbbbbbbbbwwwwbbbbbbbbbbbb  ",
                                "  bbbbbbbbbbbbwwwwbbbbbbbbbbbb  ",
                                "  bbbbbbbbbbbbwwwwbbbbbbbbbbbb  ",
                                "  bbbbbbbbbbbbwwwwbbbbbbbbbbbb  ",
                                "  bbbbggggggggggggggggggggbbbb  ",
                                "  bbbbggggggggggggggggggggbbbb  ",
                                "  bbbbggggggggggggggggggggbbbb  ",
                                "  bbbbbbbbbbbbbbbbbbbbbbbbbbbb  ",
                                "   bbbbbbbbbbbbbbbbbbbbbbbbbb   ",
                                "                                ",
                                "                                "};

// The XPM header "32 32 4 1" gives width, height, number of colours and characters per pixel. Four
// colour lines and 32 rows of 32 characters follow, and an edit must keep these counts in step
// with the header. A space has the colour None, so the two outermost rows and columns on each side
// are transparent. The T's top spans columns 8 to 23 and its stem 14 to 17, counted from 0.
const CIcon kIcon{kIconXpm};

}  // namespace

// The icon has static storage, so callers share it and must not free it. It may not be constructed
// yet while another source file's globals are being initialised, so call this only once main has
// started.
HICON ProgramIcon()
{
    return &kIcon;
}
