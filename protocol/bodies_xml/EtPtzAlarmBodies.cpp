/*
 * Applies DOMAIN_CLASS_IMPL to each listed PTZ, serial and alarm body, and supplies by hand what
 * the unlisted EtCOMWriteData needs. The two console hooks are attached to their classes in the
 * header and switch on the step they are handed. They only print: neither changes the object, and
 * one ignores it.
 */
#include "protocol/bodies_xml/EtPtzAlarmBodies.h"

#include "base/ConsoleSink.h"
#include "base/DomainImpl.h"

ET_PTZ_ALARM_BODY_CLASSES(DOMAIN_CLASS_IMPL)

EtCOMWriteData& EtCOMWriteData::operator=(const EtCOMWriteData& other)
{
    if (this == &other)
        return *this;
    m_Param1 = other.m_Param1;
    m_Param2 = other.m_Param2;
    m_Data = other.m_Data;
    return *this;
}

EtCOMWriteData::~EtCOMWriteData() {}

// ---- console lines ------------------------------------------------------------------

namespace {

// The number follows the name with no separator, so point 22 starts the line with
// ".\EtPTZOperationXml22 ".
void ptzTrace(int point)
{
    consolePrintf("%s%d ###########   EtPTZOperationXml    ########### \n", ".\\EtPTZOperationXml", point);
}

}  // namespace

void etPtzOperationConsole(dom::Step step, const BaseDomain* object, std::size_t index)
{
    // The cast is unchecked; it holds because EtPTZOperation alone registers this hook in its
    // DOMAIN_MEMBERS.
    const EtPTZOperation* operation = static_cast<const EtPTZOperation*>(object);
    switch (step) {
    case dom::Step::WriteNoElement: ptzTrace(22); return;
    case dom::Step::Write:
        ptzTrace(22);
        ptzTrace(28);
        consolePrintf("setProperty get nCameraID =%d  \n", operation->getCameraId());
        consolePrintf("setProperty get nPTZId =%d  \n", operation->getPTZId());
        return;
    case dom::Step::ReadNoElement: ptzTrace(53); return;
    case dom::Step::Read:
        ptzTrace(53);
        ptzTrace(59);
        return;
    // The index follows the order of EtPTZOperation_FIELDS: 0 is CameraId, 1 is PTZId, and later
    // fields print nothing. Reordering that list means changing these tests.
    case dom::Step::FieldRead:
        // The two PTZ numbers are printed as taken, right after their read.
        if (index == 0)
            consolePrintf("getProperty get nCameraID =%d  \n", operation->getCameraId());
        if (index == 1)
            consolePrintf("getProperty get nPTZId =%d  \n", operation->getPTZId());
        return;
    case dom::Step::ListWriteNoElement: ptzTrace(102); return;
    case dom::Step::ListWrite:
        ptzTrace(102);
        ptzTrace(107);
        return;
    case dom::Step::ListWritten: ptzTrace(116); return;
    case dom::Step::ListReadNoElement: ptzTrace(123); return;
    case dom::Step::ListRead:
        ptzTrace(123);
        ptzTrace(129);
        return;
    case dom::Step::ListItemRead: return;
    }
}

void etOperatorTypeConsole(dom::Step step, const BaseDomain*, std::size_t index)
{
    switch (step) {
    case dom::Step::ListItemRead: consolePrintf("   i= %d \n", int(index)); return;
    // The silent steps are spelled out instead of using a default, so compilers can warn when a
    // new step is left unhandled.
    case dom::Step::WriteNoElement:
    case dom::Step::Write:
    case dom::Step::ReadNoElement:
    case dom::Step::Read:
    case dom::Step::FieldRead:
    case dom::Step::ListWriteNoElement:
    case dom::Step::ListWrite:
    case dom::Step::ListWritten:
    case dom::Step::ListReadNoElement:
    case dom::Step::ListRead: return;
    }
}
