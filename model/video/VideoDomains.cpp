/*
 * Gathers the class lists of the video group headers into one constant table and hands it to
 * DomainFactory in a single call. The stream and request lists also drive DOMAIN_CLASS_IMPL in
 * their own sources, so one list entry serves both uses.
 */
#include "model/video/VideoDomains.h"

#include "base/DomainImpl.h"
#include "model/registry/DomainFactory.h"
#include "model/video/AVAbilities.h"
#include "model/video/EncoderAbilities.h"
#include "model/video/EncoderParameters.h"
#include "model/video/Fisheye.h"
#include "model/video/RegionOfInterest.h"
#include "model/video/ResolutionVideoSystem.h"
#include "model/video/ScalableCoding.h"
#include "model/video/StreamParameters.h"
#include "model/video/StreamRequests.h"
#include "model/video/UserVideo.h"

namespace {

// One line per group header of this library.
const DomainClassInfo kClasses[] = {
    VIDEO_CHANNEL_STATE_CLASSES(DOMAIN_CLASS_INFO) VIDEO_ENCODER_CLASSES(DOMAIN_CLASS_INFO)
        VIDEO_ENCODER_ABILITY_CLASSES(DOMAIN_CLASS_INFO) VIDEO_SVC_CLASSES(DOMAIN_CLASS_INFO)
            VIDEO_STREAM_CLASSES(DOMAIN_CLASS_INFO) VIDEO_STREAM_REQUEST_CLASSES(DOMAIN_CLASS_INFO)
                VIDEO_ROI_CLASSES(DOMAIN_CLASS_INFO) VIDEO_USER_CLASSES(DOMAIN_CLASS_INFO)
                    VIDEO_AV_ABILITY_CLASSES(DOMAIN_CLASS_INFO) VIDEO_FISHEYE_CLASSES(DOMAIN_CLASS_INFO)};

}  // namespace

bool registerVideoDomains()
{
    // VideoCaptureParam and UserVideoParam are not in the table, because VIDEO_USER_CLASSES names
    // only UserVideoConfig.
    return DomainFactory::registerClasses(kClasses);
}
