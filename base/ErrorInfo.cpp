/*
 * Turns an SDK error code into English text by a linear search over constant tables grouped by
 * subject. getErrorText takes the object's lock, lets findText walk the tables listed in kTables,
 * stores the text in lastText_ and returns a copy made while the lock is still held. A new row
 * only needs a place in one of the arrays, since tableOf derives the lengths; a new array must
 * also be listed in kTables, or its rows are not found. The tables are constant and need no lock:
 * what the lock protects is lastText_.
 */
#include "base/ErrorInfo.h"

#include <cstddef>

#include "base/QKMutex.h"

namespace {

// Lets arrays of different lengths stand side by side in kTables. It is only a view: rows points
// into one of the constant arrays below, which have static storage, so nothing is freed through
// it.
struct ErrorTable {
    const ErrorEntry* rows;
    // The arrays carry no end marker row, so this count is the only thing that stops the search in
    // findText.
    std::size_t count;
};

// General
const ErrorEntry kGeneralErrors[] = {
    {-2, "There is no enough memory available for allocating."},
    {-3, "Invalid handle was used."},
    {-4, "Null Pointer was used."},
    {-5, "Invalid function was invoked."},
    {-6, "Invalid or incorrect environment."},
    {-7, "An attempt was made to load a program by an incorrect format."},
    {-8, "Invalid parameter."},
    {-9, "Device or data was not ready."},
    {-10, "Data length was incorrect."},
    {-11, "The thread is running."},
    {-12, "Failed to start the thread."},
    {-13, "Queue was already full."},
    {-14, "Queue was already empty."},
    {-15, "System was already timeout."},
    {-16, "Not find."},
    {-17, "It needn't the SSL encryption"},
    {-18, "It need the SSL encryption"},
    {-19, "the SSL encryption accept timeout"},
    {-20, "the SSL encryption connect timeout"},
    {-652, "General SOAP invoking error."},
};

// Command protocol
const ErrorEntry kCommandErrors[] = {
    {-401, "It's an unknown command."},
    {-402, "Error occurred when parsing the head of the command."},
    {-403, "Failed to create command head."},
    {-404, "Error occurred when parsing the payload of the command."},
    {-405, "Failed to create the payload of the command."},
    {-406, "Command version is incorrect."},
};

// Network and packets
const ErrorEntry kNetworkErrors[] = {
    {-201, "Network socket was not created."},
    {-202, "Network socket cannot be created"},
    {-203, "Failed to bind appointed IP and port."},
    {-204, "Cannot connect to appointed IP address and port."},
    {-205, "Connecting to server overtime."},
    {-206, "Cannot listen appointed ip address and port."},
    {-207, "Cannot accept client's connecting request;Accepting connection failed."},
    {-208, "Accepting client's connecting request overtime."},
    {-209, "Network was disconnected"},
    {-210, "Sending data failed."},
    {-211, "Sending data overtime."},
    {-212, "Receiving data error."},
    {-213, "Receiving data timeout."},
    {-214, "Obtaining socket address error."},
    {-215, "Failed to obtain network socket option parameter."},
    {-216, "Failed to set network socket option parameter."},
    {-217, "Network protocol was not supported."},
    {-218, "Port was already used."},
    {-230, "Creating data packet failed."},
    {-231, "Error occurred while analyzing data header;Data header error."},
    {-232, "Cannot create data header; Creating data header failed"},
    {-233, "Error occurred while analyzing data packet payload;Data payload error."},
    {-234, "Failed to create data packet "},
    {-235,
     "Error occurred while analyzing RTP extend field\xA3\xBB"
     "RTP extend header error."},
    {-236, "Compressing data failed for communication."},
    {-237, "Domain name parse failed."},
    {-238, "Socket send again  without clog"},
};

// Files, disks, serial and USB ports
const ErrorEntry kFileErrors[] = {
    {-101, "File did not existed."},
    {-102, "File path did not existed."},
    {-103, "Failed to open file(disk)."},
    {-104, "Error occurred while reading disk."},
    {-105, "Error occurred while writing to disk."},
    {-106, "File location is not available."},
    {-107, "Arriving the end of file(disk)."},
    {-108, "Disk space deficiency or disk space is full."},
    {-109, "Disk not existed."},
    {-110, "Disk is not writable."},
    {-112, "Disk is not formatted."},
    {-113, "Disk error,need to reboot device."},
    {-114, "The disk formating."},
    {-150, "Opening COM error."},
    {-151, "Error occurred when reading data from COM."},
    {-152, "Error occurred when writing data to COM."},
    {-153, "Opening USB error."},
    {-154, "Error occurred when reading data from USB."},
    {-155, "Error occurred when writing data to USB."},
};

// Database
const ErrorEntry kDatabaseErrors[] = {
    {-301, "Failed to open database."},
    {-302, "Failed to close database."},
    {-303, "Error occurred while executing database transaction."},
    {-304, "Error occurred while executing database transaction rolling back."},
    {-305, "Error occurred while executing database transaction submitting."},
    {-306, "Error occurred while executing database insertion;Database insertion error;"},
    {-307, "Error occurred while executing database deletion;database deletion failed"},
    {-308, "Error occurred while executing database updating;Database update failed"},
    {-309, "Error occurred while executing database selection;Database select failed"},
    {-310, "Selecting condition is incorrect."},
    {-311, "Recordset is empty"},
};

// Device, login and media sessions
const ErrorEntry kDeviceErrors[] = {
    {-501, "It's an unexpected response."},
    {-502, "Error occurred while processing data by remote equipment."},
    {-503, "Device not open."},
    {-504, "Failed to open the device."},
    {-505, "Device is busy now."},
    {-506, "Device was not supported."},
    {-507, "Login name is incorrect."},
    {-508, "Login password is incorrect."},
    {-509, "Failed to dial ADSL."},
    {-510, "Error occurred while opening COM, COM is busy."},
    {-511, "Error occurred while connecting, Connection has been maxed."},
    {-512, "No privilege."},
    {-513, "Device param was not configured."},
    {-514, "Format disk fail with using"},
    {-515, "Login user locked."},
    {-516, "Use the using user when it don't support the Second login position."},
    {-517, "the landing user."},
    {-518, "Device ability shortage."},
    {-519, "validate code."},
    {-550, "Video session was closed."},
    {-551, "Video session thread was closed."},
    {-552, "Failed to initialize Directshow component."},
    {-553, "Failed to operation Directshow component."},
    {-555, "Failed to Device decoder shortage."},
    {-601, "Audio session was closed."},
    {-602, "Audio session thread was closed."},
    {-603, "Failed to initialize DirectShow Audio component."},
    {-604, "Failed to operation DirectShow Audio component."},
    {-605, "Failed to initialize DirectDraw component."},
    {-606, "Failed to initialize Decoder."},
    {-607, "Failed to video decode"},
    {-650, "The video OSD row overload"},
    {-651, "The video OSD character overload"},
};

// Recording and storage
const ErrorEntry kRecordErrors[] = {
    {-701, "The disk has no free space."},
    {-702, "Failed to open record file ."},
    {-703, "Failed to write record ."},
    {-704, "Failed to write index file ."},
    {-705, "Open index file failed."},
    {-706, "Read index file failed."},
    {-707, "Haven record max size."},
    {-708, "Don't set root directory."},
    {-709, "Failed to get earliest record file."},
    {-710, "Failed to replace file ."},
    {-711, "Failed to get record file length."},
    {-712, "Failed to read record file ."},
    {-713, "No directory to write."},
    {-714, "Record full to stop."},
    {-715, "Retriever query empty list."},
    {-716, "Record retriever timeout range."},
    {-717, "Record parse error."},
    {-718, "Record parse empty."},
    {-719, "Record parse no I frame."},
    {-720, "Query record failed."},
    {-721, "Don't open record."},
    {-722, "Unknown disk type."},
    {-723, "Locate begin pos failed."},
    {-724, "Locate end pos failed."},
    {-725, "File seek failed."},
    {-726, "Read end."},
    {-727, "Frame ID error."},
    {-728, "Has no record data."},
    {-729, "Failed to get file length ."},
    {-730, "Has no enough space."},
    {-731, "Failed to query I frame ."},
    {-732, "Frame is nonentity."},
    {-733, "Failed to Get file list ."},
    {-734, "Invalid device information."},
    {-735, "Failed to get device list ."},
    {-736, "Failed to get date list ."},
    {-737, "Record time adjust."},
    {-738, "Record data time switch."},
    {-739, "IO ERROR."},
    {-740, "Record directory update."},
    {-741, "Unknown disk format."},
    {-742, "Open file failed."},
    {-743, "Read Record file failed."},
    {-744, "The record is nonentity."},
    {-745, "Failed to query snapshot file ."},
    {-746, "Failed to create snapshot file ."},
    {-747, "It is invalid record file."},
    {-748, "Record video type has changed."},
    {-749, "Record audio type has changed."},
    {-750, "Image audio type has changed."},
    {-751, "Creating snapshot file is failed."},
    {-752, "File seek failed."},
    {-753, "It is record invalid date."},
};

// Taking the array by reference keeps its length in the type, so N is deduced and cannot drift
// from the rows: kCommandErrors has six rows and gives N = 6. A plain pointer parameter would lose
// the length. Because this is constexpr over static arrays, kTables is filled in before any
// run-time initialisation, and a search started from another file's static initialiser already
// finds the rows.
template <std::size_t N>
constexpr ErrorTable tableOf(const ErrorEntry (&rows)[N])
{
    return ErrorTable{rows, N};
}

// Searched in this order; the first matching row wins.
const ErrorTable kTables[] = {
    tableOf(kGeneralErrors),  tableOf(kCommandErrors), tableOf(kNetworkErrors), tableOf(kFileErrors),
    tableOf(kDatabaseErrors), tableOf(kDeviceErrors),  tableOf(kRecordErrors),
};

// The result points into the static tables or at a string literal, so it is never null, stays
// valid for the whole run and must not be freed. The function changes no shared state and
// therefore needs no lock of its own.
const char* findText(int code)
{
    // The number alone does not tell the table: -652 sits among the general errors while -650 and
    // -651 are device errors, so the search may have to go through all tables. Code -401, for
    // example, fails against the 20 general rows and then matches the first command row.
    for (const ErrorTable& table : kTables) {
        for (std::size_t i = 0; i < table.count; ++i) {
            // Only an exact match counts, so rows need not be sorted and gaps are harmless: -111
            // lies between two file errors but has no row, and it runs on to the fallback below.
            if (table.rows[i].code == code)
                return table.rows[i].text;
        }
    }
    // Reached once no row has matched, as for 0, for positive codes and for kSdkNothingToWorkOn
    // (-661). The text does not contain the code, so a caller that wants the number in its message
    // has to add it.
    return "Unknown Error.";
}

}  // namespace

// The header only forward-declares QKMutex, so the lock is held by pointer and has to be created
// here, where the full type is known.
ErrorInfo::ErrorInfo() : lock_(new QKMutex) {}

ErrorInfo::~ErrorInfo()
{
    // Needs the complete QKMutex type so that its destructor runs. Copying is deleted in the
    // class, so no second object can delete the same lock. No thread may still be inside
    // getErrorText at this point, because its guard works on this lock.
    delete lock_;
}

ErrorInfo& ErrorInfo::instance()
{
    // Built when control first gets here; the language makes competing first callers wait until it
    // is complete, so they end up sharing one object and one lock. It is destroyed at exit, so
    // code that runs after that must not use it.
    static ErrorInfo info;
    return info;
}

// Returns by value on purpose: a reference to lastText_ would change under the caller as soon as
// another call looked up a different code.
std::string ErrorInfo::getErrorText(int code)
{
    // Must come before the first use of lastText_. Callers of instance() share that string, and
    // two threads assigning it at once would corrupt it.
    QKMutexGuard guard(lock_, __FILE__, __LINE__);
    // If the assignment below runs out of memory, the member is left empty instead of keeping the
    // text of an earlier code.
    lastText_.clear();
    lastText_ = findText(code);
    // The copy for the caller is made before the guard's destructor releases the lock, so no other
    // call can alter lastText_ halfway through it.
    return lastText_;
}
