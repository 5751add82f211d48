// Configuration exchange and firmware upgrade of a login session.

#include "netclient/Exports.h"
#include "netclient/Login.h"

using namespace devlink;

// The handle's kind is the login's, so the object is a CLogin.
extern "C" DEVLINK_EXPORT int NET_UpgradeFile(void* handle, int type, const char* path)
{
    // HandleOperation keeps the login's channel referenced until UpgradeFile returns, so a close
    // on another thread cannot free the session during the call. The path is handed on as given.
    return HandleOperation(
        ObjectKind::login, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
        [&](CObjectBase& object) { return static_cast<CLogin&>(object).UpgradeFile(uint32_t(type), path); });
}

extern "C" DEVLINK_EXPORT int NET_GetSerCfgMsg(void* handle, int type, void* buffer, uint32_t* size_in_out,
                                               uint32_t* param_in_out)
{
    // The cast to CLogin holds only because ObjectKind::login was checked first; keep the two in
    // step. Buffer and both in-out pointers reach the session untested, and its result is returned
    // unchanged.
    return HandleOperation(ObjectKind::login, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
                           [&](CObjectBase& object) {
                               return static_cast<CLogin&>(object).GetSerCfgMsg(uint32_t(type), buffer,
                                                                                size_in_out, param_in_out);
                           });
}

extern "C" DEVLINK_EXPORT int NET_SetSerCfgMsg(void* handle, int type, const void* data, uint32_t length,
                                               uint32_t param)
{
    return HandleOperation(
        ObjectKind::login, handle, ERR_BAD_ARGUMENT, ERR_FAILURE, [&](CObjectBase& object) {
            // The signed type is passed as its 32-bit pattern, so -1 arrives as 0xFFFFFFFF.
            return static_cast<CLogin&>(object).SetSerCfgMsg(uint32_t(type), data, length, param);
        });
}
