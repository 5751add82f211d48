#include "model/video/VideoDomains.h"

#include "base/DomainImpl.h"
#include "model/registry/DomainFactory.h"
#include "model/video/EncoderAbilities.h"
#include "model/video/EncoderParameters.h"
#include "model/video/ResolutionVideoSystem.h"
#include "model/video/ScalableCoding.h"
#include "model/video/StreamParameters.h"
#include "model/video/StreamRequests.h"

namespace {

// One line per group header of this library.
const DomainClassInfo kClasses[] = {
    VIDEO_CHANNEL_STATE_CLASSES(DOMAIN_CLASS_INFO)
    VIDEO_ENCODER_CLASSES(DOMAIN_CLASS_INFO)
    VIDEO_ENCODER_ABILITY_CLASSES(DOMAIN_CLASS_INFO)
    VIDEO_SVC_CLASSES(DOMAIN_CLASS_INFO)
    VIDEO_STREAM_CLASSES(DOMAIN_CLASS_INFO)
    VIDEO_STREAM_REQUEST_CLASSES(DOMAIN_CLASS_INFO)
};

}  // namespace

bool registerVideoDomains()
{
    return DomainFactory::registerClasses(kClasses);
}
