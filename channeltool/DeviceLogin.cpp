/*
 * Logs in to a device through the network SDK and puts a failure into words. LoginToDevice passes
 * on the user name only in its transformed form, and a name that does not fit ends the attempt
 * before the SDK is called.
 */
#include "channeltool/DeviceLogin.h"

#include "channeltool/UserNameTransform.h"

int32_t LoginToDevice(const std::string& address, int port, const std::string& user,
                      const std::string& password, NetSdkDeviceInfo* info, int32_t* error)
{
    // Takes the place of a null error, so the cause can be written through the pointer without
    // further checks.
    int32_t ignoredError = 0;
    if (error == nullptr)
        error = &ignoredError;
    *error = NETSDK_OK;
    unsigned char transformed[kUserNameOutputSize];
    if (!TransformUserName(user, transformed)) {
        *error = kUserNameTooLong;
        return 0;
    }
    NetSdkDeviceInfo ignored{};
    return NetSdk_Login(address.c_str(), port, reinterpret_cast<const char*>(transformed), password.c_str(),
                        info != nullptr ? info : &ignored, error);
}

// Returns string literals, which the caller must not free; a code without a case of its own,
// NETSDK_OK included, gives "unknown cause".
const char* LoginFailureCause(int32_t error)
{
    switch (error) {
    case kUserNameTooLong: return "the user name is longer than 31 characters";
    case NETSDK_NOT_INITIALISED: return "the network library is not initialised";
    case NETSDK_BAD_ARGUMENT: return "the address, port, user name or password is not valid";
    case NETSDK_CONNECT_FAILED:
        return "the device refused the connection or cannot be reached (is it running, and on this port?)";
    case NETSDK_TIMEOUT: return "the device did not answer in time";
    case NETSDK_USER_REFUSED:
    case NETSDK_PASSWORD_REFUSED: return "the device refused the user name or password";
    case NETSDK_PROTOCOL_ERROR: return "the device's answer was not understood";
    case NETSDK_CONNECTION_LOST: return "the device closed the connection during the login";
    case NETSDK_DEVICE_REFUSED: return "the device refused the login";
    default: return "unknown cause";
    }
}
