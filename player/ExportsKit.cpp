// The deinterlacer kit's exports, under the kit's own (C++) names: the
// library's field weaver.
#include "platform/deinterlace/Deinterlace.h"
#include "player/PlayResult.h"
#include "player/Vidplay.h"

int VK_InitDeinterlace(void** handle, hiDEINTERLACE_PARA_S para)
{
    // The braces fill the target struct by position, so the order of size, source strides and
    // destination strides must follow its declaration.
    return vkdeint::VK_InitDeinterlace(
        handle, {para.width, para.fieldHeight, para.srcLumaStride, para.srcChromaStride, para.dstLumaStride,
                 para.dstChromaStride});
}

int VK_Deinterlace(void* handle, hiDEINTERLACE_FRAME_S frame, unsigned char* y, unsigned char* u,
                   unsigned char* v, hiPIC_TYPE_E type)
{
    // The frame's three planes are regrouped by position, while the separate y, u and v pointers
    // pass through as given.
    return vkdeint::VK_Deinterlace(handle, {frame.y, frame.u, frame.v}, y, u, v, static_cast<int>(type));
}

int VK_ReleaseDeinterlace(void* handle)
{
    return vkdeint::VK_ReleaseDeinterlace(handle);
}

int VK_GetVersion(const char** text)
{
    // A caller that ignores the result then finds null instead of an uninitialised pointer.
    if (text != nullptr)
        *text = nullptr;
    return vidplay::kNotAvailable;
}
