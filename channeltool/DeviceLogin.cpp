#include "channeltool/DeviceLogin.h"

#include "channeltool/UserNameTransform.h"

int32_t LoginToDevice(const std::string& address, int port, const std::string& user,
                      const std::string& password, NetSdkDeviceInfo* info)
{
    unsigned char transformed[kUserNameOutputSize];
    if (!TransformUserName(user, transformed))
        return 0;
    NetSdkDeviceInfo ignored{};
    int32_t error = 0;
    return NetSdk_Login(address.c_str(), port, reinterpret_cast<const char*>(transformed), password.c_str(),
                        info != nullptr ? info : &ignored, &error);
}
