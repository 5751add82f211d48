/*
 * Passes each call on to one heap-allocated DeviceMulticastRecvThread, created with this object
 * and owned by it, so its results and error codes reach the caller unchanged.
 */
#include "searcher/CMSDeviceSearcherTool.h"

#include "searcher/DeviceMulticastRecvThread.h"

CMSDeviceSearcherTool::CMSDeviceSearcherTool() : worker(new DeviceMulticastRecvThread()) {}

CMSDeviceSearcherTool::~CMSDeviceSearcherTool()
{
    // The thread has to end before its object is freed, or it would run on in released memory.
    stop();
    delete worker;
}

void CMSDeviceSearcherTool::setNetworkCardNameList(const std::vector<std::string>& names)
{
    worker->setNetworkCardNameList(names);
}

void CMSDeviceSearcherTool::setDeviceSearcherListener(IDeviceDiscoveryListener* listener)
{
    worker->setDeviceSearcherListener(listener);
}

void CMSDeviceSearcherTool::setDeviceFilterFlag(bool on)
{
    worker->setDeviceFilterFlag(on);
}

bool CMSDeviceSearcherTool::addSearchDeviceIPRange(const char* startIp, const char* endIp)
{
    return worker->addSearchDeviceIPRange(startIp, endIp);
}

int CMSDeviceSearcherTool::start()
{
    return worker->start();
}

void CMSDeviceSearcherTool::stop()
{
    worker->stop();
}
