/*
 * Implements the fisheye classes and the console trace that the layout ability's form hooks in.
 */
#include "model/video/Fisheye.h"

#include "base/ConsoleSink.h"
#include "base/DomainImpl.h"

namespace {

// The form's source name and the lines of its writers, as the device
// tools print them.
const char kLayoutSupportSource[] = ".\\FisheyeVideoLayoutSupportXml";

}  // namespace

void fisheyeVideoLayoutSupportConsole(dom::Step step, const BaseDomain* object, std::size_t index)
{
    switch (step) {
    case dom::Step::Write: {
        // The cast is unchecked; it holds because only FisheyeVideoLayoutSupport installs this
        // hook.
        const FisheyeVideoLayoutSupport* support = static_cast<const FisheyeVideoLayoutSupport*>(object);
        consolePrintf("%s%d nSensorSize = %d ,nwidth = %d  nheight = %d  \n", kLayoutSupportSource, 41,
                      support->getSensorSize(), support->getwidth(), support->getheight());
        return;
    }
    // Here index carries the item count and object stays unused; three items print
    // "FisheyeVideoLayoutSupportXml113 p_objFisheyeVideoLayoutSupportList.size() = 3" after the
    // ".\" prefix.
    case dom::Step::ListWrite:
        consolePrintf("%s%d p_objFisheyeVideoLayoutSupportList.size() = %d  \n", kLayoutSupportSource, 113,
                      static_cast<int>(index));
        return;
    default: return;
    }
}

VIDEO_FISHEYE_CLASSES(DOMAIN_CLASS_IMPL)
