/*
 * Gathers the class lists of seven display group headers into one constant table and hands it to
 * DomainFactory in a single call. A class added to one of those lists enters the table with no
 * edit here; a new list needs its own line.
 */
#include "model/display/DisplayDomains.h"

#include "base/DomainImpl.h"
#include "model/display/CameraGroups.h"
#include "model/display/DecoderChannels.h"
#include "model/display/DecodingAbilities.h"
#include "model/display/HeterogeneousOutput.h"
#include "model/display/LiveLayouts.h"
#include "model/display/LivePlayerMessages.h"
#include "model/display/Monitors.h"
#include "model/registry/DomainFactory.h"

namespace {

// One line per group header of this library.
const DomainClassInfo kClasses[] = {
    DISPLAY_LAYOUT_CLASSES(DOMAIN_CLASS_INFO) DISPLAY_DECODING_CLASSES(DOMAIN_CLASS_INFO)
        DISPLAY_DECODER_CHANNEL_CLASSES(DOMAIN_CLASS_INFO) DISPLAY_MONITOR_CLASSES(DOMAIN_CLASS_INFO)
            DISPLAY_HETEROGENEOUS_OUTPUT_CLASSES(DOMAIN_CLASS_INFO)
                DISPLAY_PLAYER_MESSAGE_CLASSES(DOMAIN_CLASS_INFO)
                    DISPLAY_CAMERA_GROUP_CLASSES(DOMAIN_CLASS_INFO)};

}  // namespace

// Returns the factory's result unchanged. PartionalDevice and MonitorTypeAbility stay out of the
// table because their headers keep them in separate lists.
bool registerDisplayDomains()
{
    return DomainFactory::registerClasses(kClasses);
}
