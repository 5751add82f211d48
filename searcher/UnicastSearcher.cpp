#include "searcher/UnicastSearcher.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <new>

#include "base/ByteBuffer.h"
#include "base/Clock.h"
#include "protocol/CommandSequence.h"
#include "searcher/SDKSearchCommands.h"
#include "searcher/UnicastSearchPacing.h"

namespace {

constexpr int kAnswerBufferSize = 5600;

}  // namespace

UnicastSearchThread::UnicastSearchThread() : QKThread("UnicastSearchThread") {}

UnicastSearchThread::~UnicastSearchThread()
{
    stopSearch();
}

void UnicastSearchThread::setDeviceSearcherListener(IDeviceSearcherListener* value)
{
    QKMutexGuard guard(&listenerMutex, __FILE__, __LINE__);
    listener = value;
}

bool UnicastSearchThread::addSearchDeviceIPRange(const std::string& first, const std::string& last)
{
    const SearchIPRangeList::Status status = ipList.addRange(first, last);
    lastRangeError = describeRangeStatus(status, first, last);
    if (status != SearchIPRangeList::kAdded)
        return false;
    firstPassFlag = true;
    return true;
}

void UnicastSearchThread::clearSearchDeviceIPRange()
{
    ipList.clear();
}

int UnicastSearchThread::startSearch()
{
    {
        QKMutexGuard guard(&filterMutex, __FILE__, __LINE__);
        foundDeviceList.clear();
    }
    if (isRunning())
        return -11;
    stopFlag = false;
    if (start() < 0) {
        stopFlag = true;
        return -12;
    }
    return 0;
}

void UnicastSearchThread::stopSearch()
{
    stopFlag = true;
    waitForExit();
    closeSockets();
    QKMutexGuard guard(&filterMutex, __FILE__, __LINE__);
    foundDeviceList.clear();
}

void UnicastSearchThread::closeSockets()
{
    for (int socket : sockets)
        ::close(socket);
    sockets.clear();
}

int UnicastSearchThread::run()
{
    releaseStartedGate();
    const std::vector<uint32_t> passList = ipList.addresses();
    int passes = 0;
    while (!stopFlag) {
        if (passList.empty())
            return 0;
        std::vector<uint32_t> batch;
        batch.reserve(unicast_pacing::kBatchSize);
        for (size_t i = 0; i < passList.size() && !stopFlag; ++i) {
            batch.push_back(passList[i]);
            if (batch.size() == unicast_pacing::kBatchSize || i + 1 == passList.size()) {
                runBatch(batch);
                batch.clear();
            }
        }
        firstPassFlag = false;
        ++passes;
        if (searchCount != -1 && passes >= searchCount)
            return 0;
    }
    return 0;
}

void UnicastSearchThread::runBatch(const std::vector<uint32_t>& batch)
{
    if (sendBatch(batch) == 0)
        receiveAnswers();
    closeSockets();
}

int UnicastSearchThread::sendBatch(const std::vector<uint32_t>& batch)
{
    ByteBuffer request;
    if (!createSearchRequest(sdk_search::kUnicastSearchRequest, nextSequence(), request))
        return -234;
    const bool firstPass = firstPassFlag;
    int sent = 0;
    for (uint32_t address : batch) {
        const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
        if (socket >= 0) {
            sockaddr_in target{};
            target.sin_family = AF_INET;
            target.sin_port = htons(port);
            target.sin_addr.s_addr = htonl(address);
            // A failed send only means that this address yields no device.
            (void)::sendto(socket, request.getReadPosition(), request.getLength(), 0,
                           reinterpret_cast<const sockaddr*>(&target), sizeof target);
            sockets.push_back(socket);
        }
        if (stopFlag)
            break;
        const uint64_t pause = unicast_pacing::pauseAfterSend(++sent, firstPass);
        if (pause != 0)
            clockSleepMs(pause);
    }
    return 0;
}

void UnicastSearchThread::receiveAnswers()
{
    const uint64_t start = clockNowMs();
    std::vector<uint8_t> buffer(kAnswerBufferSize);
    std::vector<pollfd> entries;
    while (!stopFlag) {
        if (sockets.empty() || unicast_pacing::answerWindowOver(start, clockNowMs()))
            return;
        entries.clear();
        for (int socket : sockets)
            entries.push_back(pollfd{socket, POLLIN, 0});
        const int ready = ::poll(entries.data(), entries.size(), unicast_pacing::kReadinessSliceMs);
        if (ready <= 0) {
            clockSleepMs(unicast_pacing::kIdlePauseMs);
            continue;
        }
        for (const pollfd& entry : entries) {
            if (stopFlag)
                break;
            if (entry.revents != 0)
                readAnswer(entry.fd, buffer.data(), kAnswerBufferSize);
        }
    }
}

// Reads at most one datagram from the socket of one address. A socket with a
// pending error (the address refused the request) is left open and waits on;
// any other socket is closed after its read, answer or not.
void UnicastSearchThread::readAnswer(int socket, uint8_t* buffer, int size)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return;
    sockaddr_in source{};
    socklen_t sourceLength = sizeof source;
    const ssize_t got = ::recvfrom(socket, buffer, size, 0, reinterpret_cast<sockaddr*>(&source), &sourceLength);
    if (got > 0) {
        ByteBuffer datagram;
        DeviceSummaryInfo summary;
        if (datagram.reserve(int(got)) && datagram.assign(buffer, unsigned(got)) &&
            parseUnicastSearchAnswer(datagram, summary) == 0)
            reportDevice(summary, formatIPv4(ntohl(source.sin_addr.s_addr)));
    } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return;
    }
    for (auto it = sockets.begin(); it != sockets.end(); ++it) {
        if (*it == socket) {
            sockets.erase(it);
            break;
        }
    }
    ::close(socket);
}

void UnicastSearchThread::reportDevice(const DeviceSummaryInfo& summary, const std::string& source)
{
    const SearchDeviceInfo record = makeSearchDeviceInfo(summary, source, port);
    if (deviceFilterFlag) {
        QKMutexGuard guard(&filterMutex, __FILE__, __LINE__);
        if (!foundDeviceList.admit(record))
            return;
    }
    QKMutexGuard guard(&listenerMutex, __FILE__, __LINE__);
    if (listener != nullptr)
        listener->onDeviceFound(record);
}

UnicastSearcher::UnicastSearcher() : thread(new (std::nothrow) UnicastSearchThread()) {}

UnicastSearcher::~UnicastSearcher()
{
    if (thread != nullptr)
        thread->stopSearch();
    delete thread;
}

void UnicastSearcher::setSearchPort(uint16_t port)
{
    if (thread != nullptr)
        thread->setSearchPort(port);
}

void UnicastSearcher::setSearchCount(int count)
{
    if (thread != nullptr)
        thread->setSearchCount(count);
}

void UnicastSearcher::setDeviceFilterFlag(bool on)
{
    if (thread != nullptr)
        thread->setDeviceFilterFlag(on);
}

void UnicastSearcher::setDeviceSearcherListener(IDeviceSearcherListener* listener)
{
    if (thread != nullptr)
        thread->setDeviceSearcherListener(listener);
}

bool UnicastSearcher::addSearchDeviceIPRange(const std::string& first, const std::string& last)
{
    return thread != nullptr && thread->addSearchDeviceIPRange(first, last);
}

void UnicastSearcher::clearSearchDeviceIPRange()
{
    if (thread != nullptr)
        thread->clearSearchDeviceIPRange();
}

std::string UnicastSearcher::getLastRangeError() const
{
    return thread != nullptr ? thread->getLastRangeError() : std::string("The search could not be set up.");
}

int UnicastSearcher::start()
{
    return thread != nullptr ? thread->startSearch() : -12;
}

void UnicastSearcher::stop()
{
    if (thread != nullptr)
        thread->stopSearch();
}
