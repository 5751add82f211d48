/*
 * Runs the areas' registration functions one after another and folds their results into a single
 * answer.
 */
#include "model/ModelDomains.h"

#include "model/alarm/AlarmDomains.h"
#include "model/analytics/AnalyticsDomains.h"
#include "model/device/DeviceDomains.h"
#include "model/display/DisplayDomains.h"
#include "model/image_audio/ImageAudioDomains.h"
#include "model/network/NetworkDomains.h"
#include "model/ptz/PtzDomains.h"
#include "model/registry/BaseDomains.h"
#include "model/storage/StorageDomains.h"
#include "model/video/VideoDomains.h"

namespace {

// One line per area; a new area adds its line here.
bool registerEveryArea()
{
    bool ok = registerBaseDomains();
    // The call stands left of && so that it runs even after an earlier failure; with ok first, one
    // failed area would skip the rest.
    ok = registerDeviceDomains() && ok;
    ok = registerNetworkDomains() && ok;
    ok = registerVideoDomains() && ok;
    ok = registerImageAudioDomains() && ok;
    ok = registerStorageDomains() && ok;
    ok = registerAlarmDomains() && ok;
    ok = registerPtzDomains() && ok;
    ok = registerDisplayDomains() && ok;
    ok = registerAnalyticsDomains() && ok;
    return ok;
}

}  // namespace

bool registerModelDomains()
{
    // A false answer is kept too, so calling again does not retry.
    static const bool ok = registerEveryArea();
    return ok;
}
