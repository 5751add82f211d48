// Configuration exchange and firmware upgrade of a login session.

#include "netclient/Exports.h"

using namespace devlink;

namespace {

constexpr uint32_t kConfigBlockMax = 12270;
constexpr uint32_t kPieceReadType = 42;  // may answer in pieces beyond the block limit

}  // namespace

extern "C" DEVLINK_EXPORT int NET_UpgradeFile(void* handle, int, const char* path)
{
    return HandleOperation(
        ObjectKind::login, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
        [&](CObjectBase& object) { return path == nullptr ? int(ERR_BAD_ARGUMENT) : NotBuilt(object); });
}

extern "C" DEVLINK_EXPORT int NET_GetSerCfgMsg(void* handle, int type, void* buffer, uint32_t* size_in_out,
                                               uint32_t*)
{
    return HandleOperation(ObjectKind::login, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
                           [&](CObjectBase& object) {
                               if (buffer == nullptr || size_in_out == nullptr)
                                   return int(ERR_BAD_ARGUMENT);
                               if (*size_in_out > kConfigBlockMax && uint32_t(type) != kPieceReadType)
                                   return int(ERR_TOO_LARGE);
                               return NotBuilt(object);
                           });
}

extern "C" DEVLINK_EXPORT int NET_SetSerCfgMsg(void* handle, int, const void* data, uint32_t length, uint32_t)
{
    return HandleOperation(ObjectKind::login, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
                           [&](CObjectBase& object) {
                               if (data == nullptr && length != 0)
                                   return int(ERR_BAD_ARGUMENT);
                               if (length > kConfigBlockMax)
                                   return int(ERR_TOO_LARGE);
                               return NotBuilt(object);
                           });
}
