#pragma once

// The login of Tallyset through the network SDK.

#include <string>

#include "platform/netsdk/NetSdk.h"

// Transforms the user name and logs in with the password as given. The
// network SDK's login handle, or 0 on failure (also for a user name longer
// than 31 characters, which the transform cannot hold). info gets the
// device's information when not null.
int32_t LoginToDevice(const std::string& address, int port, const std::string& user,
                      const std::string& password, NetSdkDeviceInfo* info = nullptr);
