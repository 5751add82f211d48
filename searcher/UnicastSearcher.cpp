/*
 * Runs the IP range search on its own thread, with a thin front object that forwards to it.
 * Starting copies the settings into a constant plan; the thread cuts the plan's addresses into
 * batches and sends, listens and closes each batch before the next, so the open sockets never
 * exceed one batch. An answer is parsed, filtered for repeats if wanted, and given to the listener
 * on the search thread. The socket list has no lock: it belongs to the search thread until
 * stopping has waited for that thread to exit.
 */
#include "searcher/UnicastSearcher.h"

#include <poll.h>

#include <new>

#include "base/ByteBuffer.h"
#include "base/Clock.h"
#include "base/ErrorCodes.h"
#include "base/NetSocket.h"
#include "base/SocketWait.h"
#include "protocol/CommandSequence.h"
#include "searcher/SDKSearchCommands.h"
#include "searcher/UnicastSearchPacing.h"

namespace {

constexpr int kAnswerBufferSize = 5600;

}  // namespace

UnicastSearchThread::UnicastSearchThread() : QKThread("UnicastSearchThread") {}

UnicastSearchThread::~UnicastSearchThread()
{
    // The thread works on this object's members, so it must have exited before they are destroyed.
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
    // Asks for first-pass pacing, 30 ms after every 50 requests instead of 15 ms after each one.
    // run clears the flag after a pass, so a restart with an unchanged list uses the slower pacing
    // from the beginning.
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
        // The lock is needed because a search that still runs may be using the filter in
        // reportDevice at this moment.
        QKMutexGuard guard(&filterMutex, __FILE__, __LINE__);
        foundDeviceList.clear();
    }
    if (isRunning())
        return -11;
    // Filled completely before the thread starts and constant from then on, so run reads it
    // without a lock. Replacing it is allowed here because the check above has ruled out a running
    // search.
    auto next = std::make_shared<UnicastSearchPlan>();
    next->addresses = ipList.addresses();
    next->port = port;
    next->searchCount = searchCount;
    next->deviceFilter = deviceFilterFlag;
    next->firstPass = firstPassFlag;
    plan = std::move(next);
    // Must be cleared before start(): a flag left over from an earlier stopSearch would make run
    // return without asking any address.
    stopFlag = false;
    if (start() < 0) {
        stopFlag = true;
        return -12;
    }
    return 0;
}

void UnicastSearchThread::stopSearch()
{
    // The order matters: the flag goes up first, as a search with count -1 may have no other end,
    // and the sockets are closed after the wait because the thread uses them unlocked. The flag is
    // looked at between steps, so the wait can last through a pause or a listener call in
    // progress.
    stopFlag = true;
    waitForExit();
    closeSockets();
    QKMutexGuard guard(&filterMutex, __FILE__, __LINE__);
    foundDeviceList.clear();
}

void UnicastSearchThread::closeSockets()
{
    sockets.clear();
}

int UnicastSearchThread::run()
{
    releaseStartedGate();
    // This search's own settings: the dialog may set up the next search
    // while this one still runs.
    const std::shared_ptr<const UnicastSearchPlan> current = plan;
    const std::vector<uint32_t>& passList = current->addresses;
    bool firstPass = current->firstPass;
    int passes = 0;
    while (!stopFlag) {
        if (passList.empty())
            return 0;
        std::vector<uint32_t> batch;
        batch.reserve(unicast_pacing::kBatchSize);
        for (size_t i = 0; i < passList.size() && !stopFlag; ++i) {
            batch.push_back(passList[i]);
            // A batch goes out when it is full or the list ends: 1000 addresses make batches of
            // 400, 400 and 200.
            if (batch.size() == unicast_pacing::kBatchSize || i + 1 == passList.size()) {
                runBatch(*current, batch, firstPass);
                batch.clear();
            }
        }
        // The local flag sets the pacing of the remaining passes of this search, the member that
        // of the next start.
        firstPass = false;
        firstPassFlag = false;
        ++passes;
        // Tested after the pass, so a count of 0 still makes one pass, while -1 goes on until the
        // stop flag is set.
        if (current->searchCount != -1 && passes >= current->searchCount)
            return 0;
    }
    return 0;
}

void UnicastSearchThread::runBatch(const UnicastSearchPlan& current, const std::vector<uint32_t>& batch,
                                   bool firstPass)
{
    // Sending fails as a whole when the request cannot be built; no socket is open then, so
    // listening is skipped. Otherwise the sockets that got no answer are closed here, which frees
    // their handles for the next batch.
    if (sendBatch(current, batch, firstPass) == 0)
        receiveAnswers(current);
    closeSockets();
}

int UnicastSearchThread::sendBatch(const UnicastSearchPlan& current, const std::vector<uint32_t>& batch,
                                   bool firstPass)
{
    ByteBuffer request;
    if (!createSearchRequest(sdk_search::kUnicastSearchRequest, nextSequence(), request))
        return kSdkPacketNotMade;
    int sent = 0;
    for (uint32_t address : batch) {
        auto socket = std::make_unique<NetSocket>(1, 2);
        // Non-blocking because a poll event does not guarantee a datagram, and a blocking receive
        // could then hold up the whole search.
        if (socket->open() && socket->setNonBlocking(true)) {
            // A failed send only means that this address yields no device.
            (void)socket->sendTo(request.getReadPosition(), int(request.getLength()),
                                 formatIPv4(address).c_str(), current.port);
            sockets.push_back(std::move(socket));
        }
        if (stopFlag)
            break;
        // The count includes addresses whose socket did not open. On the first pass request 49
        // gives no pause and request 50 gives 30 ms, so a full batch pauses 8 times, 240 ms in
        // all; on a later pass it pauses 400 times 15 ms, 6 seconds.
        const uint64_t pause = unicast_pacing::pauseAfterSend(++sent, firstPass);
        if (pause != 0)
            clockSleepMs(pause);
    }
    return 0;
}

void UnicastSearchThread::receiveAnswers(const UnicastSearchPlan& current)
{
    // The window opens after the last request. Answers that came while the batch was still being
    // sent wait in their sockets and are read in the first rounds.
    const uint64_t start = clockNowMs();
    std::vector<uint8_t> buffer(kAnswerBufferSize);
    std::vector<pollfd> entries;
    while (!stopFlag) {
        // Ends early once every address is done with. Otherwise a round may still begin at exactly
        // 3000 ms, but not at 3001.
        if (sockets.empty() || unicast_pacing::answerWindowOver(start, clockNowMs()))
            return;
        entries.clear();
        // Rebuilt each round, as the socket list shrinks when addresses are finished.
        for (const auto& socket : sockets)
            entries.push_back(pollfd{socket->getHandle(), POLLIN, 0});
        // A timeout and a poll error are treated alike: pause, then try again until the window is
        // over.
        const int ready = ::poll(entries.data(), entries.size(), unicast_pacing::kReadinessSliceMs);
        if (ready <= 0) {
            clockSleepMs(unicast_pacing::kIdlePauseMs);
            continue;
        }
        // entries and sockets are in the same order; a socket done with is
        // closed after the round.
        std::vector<std::unique_ptr<NetSocket>> open;
        for (size_t i = 0; i < sockets.size(); ++i) {
            // After a stop request nothing more is read; the sockets are kept and runBatch closes
            // them.
            bool done = !stopFlag && entries[i].revents != 0 &&
                        readAnswer(current, *sockets[i], buffer.data(), kAnswerBufferSize);
            if (!done)
                open.push_back(std::move(sockets[i]));
        }
        // After the swap the local vector holds the finished sockets, beside the null pointers
        // left by the moves, and destroys them at the end of the round.
        sockets.swap(open);
        // Every round ends with the pause, answered or not.
        clockSleepMs(unicast_pacing::kIdlePauseMs);
    }
}

// Reads at most one datagram from the socket of one address. A socket with a
// pending error (the address refused the request) is left open and waits on;
// any other socket is done after its read, whether or not data came.
bool UnicastSearchThread::readAnswer(const UnicastSearchPlan& current, NetSocket& socket, uint8_t* buffer,
                                     int size)
{
    if (!socket.isErrorFree())
        return false;
    char source[49] = {0};
    uint16_t sourcePort = 0;
    const int got = socket.recvFrom(buffer, size, source, sourcePort);
    if (got > 0) {
        ByteBuffer datagram;
        DeviceSummaryInfo summary;
        // A datagram that cannot be parsed is dropped without a report, and its address still
        // counts as done.
        if (datagram.reserve(got) && datagram.assign(buffer, unsigned(got)) &&
            parseUnicastSearchAnswer(datagram, summary) == 0)
            reportDevice(current, summary, source);
    }
    return true;
}

void UnicastSearchThread::reportDevice(const UnicastSearchPlan& current, const DeviceSummaryInfo& summary,
                                       const std::string& source)
{
    // Takes the port that was asked, not the source port of the datagram.
    const SearchDeviceInfo record = makeSearchDeviceInfo(summary, source, current.port);
    // Without the filter, a device that answers in several passes is reported again in each of
    // them.
    if (current.deviceFilter) {
        QKMutexGuard guard(&filterMutex, __FILE__, __LINE__);
        if (!foundDeviceList.admit(record))
            return;
    }
    // Called with no lock held: a slow listener holds up only this thread.
    IDeviceSearcherListener* target = nullptr;
    {
        QKMutexGuard guard(&listenerMutex, __FILE__, __LINE__);
        target = listener;
    }
    if (target != nullptr)
        target->onDeviceFound(record);
}

// If the memory for the worker cannot be had, the pointer stays null instead of an exception being
// thrown. The methods below test for that: setters do nothing and start returns -12.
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
    // Without a worker there is no stored reason, so a fixed sentence stands in for it.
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
