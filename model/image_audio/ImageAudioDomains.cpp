/*
 * Gathers the class lists of the image and audio group headers into one constant table and hands
 * it to DomainFactory. A class added to one of those lists enters the table without an edit here;
 * a new list must be added by hand.
 */
#include "model/image_audio/ImageAudioDomains.h"

#include "base/DomainImpl.h"
#include "model/image_audio/AudioAbilities.h"
#include "model/image_audio/AudioFormats.h"
#include "model/image_audio/ImageFormatInfrared.h"
#include "model/image_audio/OsdAbilities.h"
#include "model/image_audio/OsdSettings.h"
#include "model/image_audio/PrivacyMasks.h"
#include "model/image_audio/UserOsdRegisters.h"
#include "model/registry/DomainFactory.h"

namespace {

// One line per group header of this library.
const DomainClassInfo kClasses[] = {
    AUDIO_FORMAT_CLASSES(DOMAIN_CLASS_INFO) IMAGE_FORMAT_IR_CLASSES(DOMAIN_CLASS_INFO)
        AUDIO_ABILITY_CLASSES(DOMAIN_CLASS_INFO) OSD_SETTING_CLASSES(DOMAIN_CLASS_INFO)
            OSD_ABILITY_CLASSES(DOMAIN_CLASS_INFO) USER_OSD_CLASSES(DOMAIN_CLASS_INFO)
                PRIVACY_MASK_CLASSES(DOMAIN_CLASS_INFO)};

}  // namespace

// The two UNREGISTERED lists are left out of the table, so this call does not register their
// classes.
bool registerImageAudioDomains()
{
    return DomainFactory::registerClasses(kClasses);
}
