// liblanscout.so is made of the static libraries; the linker takes an object
// of a static library only when something refers to it. These references
// pull in the objects of the four exported classes, with every member of
// theirs. The version script lanscout.map keeps those members, and nothing
// else, visible.

#include "base/IPTool.h"
#include "searcher/CMSDeviceSearcherTool.h"
#include "searcher/older/CMSOldDeviceModifyer.h"
#include "searcher/older/DeviceNetwork.h"

class InetAddr;

namespace {

struct ExportedClassAnchors {
    int (CMSDeviceSearcherTool::*searcher)();
    int (CMSOldDeviceModifyer::*modifier)(InetAddr&, DeviceNetwork&, const char*);
    void (DeviceNetwork::*network)();
    bool (IPTool::*addressTool)(int);
};

__attribute__((used)) const ExportedClassAnchors kAnchors = {
    &CMSDeviceSearcherTool::start,
    &CMSOldDeviceModifyer::setHostNetwork,
    &DeviceNetwork::reset,
    &IPTool::enumIPList,
};

}  // namespace
