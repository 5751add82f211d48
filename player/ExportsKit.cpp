// The deinterlacer kit's exports, under the kit's own (C++) names. Until the
// kit joins the library no deinterlacer can be made.
#include "player/Vidplay.h"

int VK_InitDeinterlace(void** handle, hiDEINTERLACE_PARA_S)
{
    if (handle != nullptr)
        *handle = nullptr;
    return -1;
}

int VK_Deinterlace(void*, hiDEINTERLACE_FRAME_S, unsigned char*, unsigned char*, unsigned char*, hiPIC_TYPE_E)
{
    return -1;
}

int VK_ReleaseDeinterlace(void*)
{
    return 0;
}

int VK_GetVersion(const char** text)
{
    if (text != nullptr)
        *text = nullptr;
    return -1;
}
