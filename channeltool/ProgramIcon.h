#pragma once

// Tallyset's program icon.

#include "platform/mfc/Afx.h"

HICON ProgramIcon();
