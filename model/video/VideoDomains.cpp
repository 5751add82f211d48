#include "model/video/VideoDomains.h"

#include "base/DomainImpl.h"
#include "model/registry/DomainFactory.h"
#include "model/video/ResolutionVideoSystem.h"
#include "model/video/EncoderParameters.h"

namespace {

// One line per group header of this library.
const DomainClassInfo kClasses[] = {
    VIDEO_CHANNEL_STATE_CLASSES(DOMAIN_CLASS_INFO)
    VIDEO_ENCODER_CLASSES(DOMAIN_CLASS_INFO)
};

}  // namespace

bool registerVideoDomains()
{
    return DomainFactory::registerClasses(kClasses);
}
