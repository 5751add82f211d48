#include "model/image_audio/ImageAudioDomains.h"

#include "base/DomainImpl.h"
#include "model/image_audio/AudioAbilities.h"
#include "model/image_audio/AudioFormats.h"
#include "model/image_audio/ImageFormatInfrared.h"
#include "model/registry/DomainFactory.h"

namespace {

// One line per group header of this library.
const DomainClassInfo kClasses[] = {
    AUDIO_FORMAT_CLASSES(DOMAIN_CLASS_INFO)
    IMAGE_FORMAT_IR_CLASSES(DOMAIN_CLASS_INFO)
    AUDIO_ABILITY_CLASSES(DOMAIN_CLASS_INFO)
};

}  // namespace

bool registerImageAudioDomains()
{
    return DomainFactory::registerClasses(kClasses);
}
