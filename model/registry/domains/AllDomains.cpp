/*
 * Runs the registration functions of the libraries compiled into this build in one pass and merges
 * their results into one bool. An optional library needs two blocks under the same HAVE_ macro,
 * one for its header and one for its call.
 */
#include "model/registry/domains/AllDomains.h"

#include "model/registry/BaseDomains.h"

// The build defines HAVE_<NAME>_DOMAINS for every library whose registration
// header exists (see this folder's CMakeLists.txt).
#ifdef HAVE_DEVICE_DOMAINS
#include "model/device/DeviceDomains.h"
#endif
#ifdef HAVE_NETWORK_DOMAINS
#include "model/network/NetworkDomains.h"
#endif
#ifdef HAVE_VIDEO_DOMAINS
#include "model/video/VideoDomains.h"
#endif
#ifdef HAVE_IMAGEAUDIO_DOMAINS
#include "model/image_audio/ImageAudioDomains.h"
#endif
#ifdef HAVE_STORAGE_DOMAINS
#include "model/storage/StorageDomains.h"
#endif
#ifdef HAVE_ALARM_DOMAINS
#include "model/alarm/AlarmDomains.h"
#endif
#ifdef HAVE_ANALYTICS_DOMAINS
#include "model/analytics/AnalyticsDomains.h"
#endif
#ifdef HAVE_PTZ_DOMAINS
#include "model/ptz/PtzDomains.h"
#endif
#ifdef HAVE_DISPLAY_DOMAINS
#include "model/display/DisplayDomains.h"
#endif
#ifdef HAVE_PROTOCOL_DOMAINS
#include "protocol/ProtocolDomains.h"
#endif
#ifdef HAVE_BODY_DOMAINS
#include "protocol/bodies_xml/BodyDomains.h"
#endif

namespace {

bool registerEveryLibrary() {
    bool ok = registerBaseDomains();
#ifdef HAVE_DEVICE_DOMAINS
    // The call stands left of && so that it runs even when ok is already false; with ok first, one
    // failure would skip the libraries after it. If the base classes return false and this call
    // true, ok is true && false, so false, and stays false to the end.
    ok = registerDeviceDomains() && ok;
#endif
#ifdef HAVE_NETWORK_DOMAINS
    ok = registerNetworkDomains() && ok;
#endif
#ifdef HAVE_VIDEO_DOMAINS
    ok = registerVideoDomains() && ok;
#endif
#ifdef HAVE_IMAGEAUDIO_DOMAINS
    ok = registerImageAudioDomains() && ok;
#endif
#ifdef HAVE_STORAGE_DOMAINS
    ok = registerStorageDomains() && ok;
#endif
#ifdef HAVE_ALARM_DOMAINS
    ok = registerAlarmDomains() && ok;
#endif
#ifdef HAVE_ANALYTICS_DOMAINS
    ok = registerAnalyticsDomains() && ok;
#endif
#ifdef HAVE_PTZ_DOMAINS
    ok = registerPtzDomains() && ok;
#endif
#ifdef HAVE_DISPLAY_DOMAINS
    ok = registerDisplayDomains() && ok;
#endif
#ifdef HAVE_PROTOCOL_DOMAINS
    ok = registerProtocolDomains() && ok;
#endif
#ifdef HAVE_BODY_DOMAINS
    ok = registerBodyDomains() && ok;
#endif
    return ok;
}

}  // namespace

bool registerAllDomains() {
    // Threads that arrive during the first call wait here for its result. Registration code must
    // not call registerAllDomains() itself, since re-entering this initialiser is undefined
    // behaviour.
    static const bool ok = registerEveryLibrary();
    return ok;
}
