#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The DDNS client: one form post over a fresh TCP connection asks a DDNS
// server for the address and ports registered under a device name. The
// server answers with four characters holding a decimal number L (1 to 2048)
// and L bytes of text scrambled with scrambler A: "ook" and five fields in
// angle brackets (one unread, the address, the port, the second port, one
// unread).
//
// Everything a caller or the server hands in is checked: every form field is
// URL-encoded, a name has at most 1024 characters (the registration's five
// texts together as many) and the whole request at most 2047, so a name with
// many characters that travel percent-encoded (three each) is refused; the
// server text goes into header lines and has no control characters or spaces
// and fewer than 100 characters. The answer is parsed as untrusted input:
// every field shorter than 100 characters, the address and the ports closed
// by their ">" before the next "<", the address handed on as the server wrote
// it unless it could not be handed on safely (a control character, "<" or
// ">"; empty when the server left it out), the length and the ports read as
// the usual decimal conversion reads them. What the address names is left
// to the connect that follows.
//
// The whole exchange (connect, request, answer) has one deadline of the
// library's clock, so a server that drips its answer cannot hold the caller
// longer than that however steadily it moves bytes.

namespace devlink {

enum class DdnsStatus {
    Ok,
    BadArgument,     // null argument, name too long, request too long, server text unfit for a header
    ConnectFailed,   // unresolvable server, socket, bind or connect failure or time-out
    SendFailed,      // the request could not be sent whole
    ShortAnswer,     // the connection ended, a read timed out, or the exchange's deadline passed
                     // before the whole answer
    BadLength,       // the length characters do not read as a number of 1 to 2048
    NotOk,           // the unscrambled text does not begin with "ook" (or begins with "err")
    BadField,        // a field of 100 or more characters; an address or port not closed before the next
                     // field opens; an address with a control character; a port below 0 or above 65535
    AddressTooLong,  // the address does not fit the caller's buffer
};

const char* DdnsStatusText(DdnsStatus status);

struct DdnsTimeouts {
    int connectMs = 15000;
    int ioMs = 2000;  // the longest wait for a socket to move any byte
    // The whole exchange, connect included, from when the server's address is
    // known (a name's resolution has the resolver's own waits). It keeps the
    // 15 s a connect may take and leaves at least 5 s for a request and an
    // answer of about 2 KB each, which a working server moves in one go.
    int wholeMs = 20000;
};

constexpr size_t kDdnsFieldLimit = 100;  // every answer field and the server text are shorter
constexpr size_t kDdnsNameLimit = 1024;  // the longest name (the registration's texts together)
constexpr size_t kDdnsMaxAnswer = 2048;
constexpr size_t kDdnsMaxRequest = 2047;
constexpr int kBadDdnsLength = -1;
constexpr int kNoDdnsSocket = -1;

struct DdnsAnswer {
    std::string address;
    uint16_t port = 0;
    uint16_t port2 = 0;
};

// Percent-encodes every byte but letters, digits and "-._~".
std::string UrlEncode(const std::string& text);

// The query and registration requests; BadArgument (out untouched) for a
// field that is too long or a host text unfit for a header line.
DdnsStatus BuildDdnsQuery(const std::string& server, const std::string& name, std::string& out);
DdnsStatus BuildDdnsRegister(const std::string& localAddress, const std::string& name,
                             const std::string& address, uint16_t port, uint16_t dport, std::string& out);

// The four length characters read as the ports are (" 12a" is 12): L, or
// kBadDdnsLength unless that is 1 to 2048.
int ParseDdnsLength(const char* four);

// A port field read as the usual decimal conversion reads it: leading white
// space, a sign, then the leading digits (" 80" and "80/tcp" are 80; a field
// without digits, or a missing one, is 0). False for a value that no 16-bit
// port can hold (below 0 or above 65535).
bool ParseDdnsPort(const std::string& text, uint16_t& port);

// Whether an answer's address field can go to the caller as the server
// wrote it: shorter than 100 characters, without control characters (below
// 0x20, or 0x7F), "<" or ">". Any other text passes, also one that is not
// a plain dotted address or host name ("192.168.001.010", "cam.example.",
// "cam_1.local"), and so does an empty one.
bool IsDdnsAddressText(const std::string& text);

// The L answer bytes as received (scrambled): the fields, or why not.
DdnsStatus ParseDdnsAnswer(const std::string& scrambled, DdnsAnswer& out);

// Connects to server:port (bound to the library's bind address) within
// timeouts.connectMs (wholeMs when less): the socket, or kNoDdnsSocket. The
// socket is the caller's to close.
int ConnectDDNS(const char* server, int port, const DdnsTimeouts& timeouts = DdnsTimeouts());

// Asks the server; on Ok the address (zero included) is copied into
// outAddress of outSize bytes and the ports set; otherwise nothing is written.
// Once the server's address is known, returns within timeouts.wholeMs of
// the library's clock (ShortAnswer when the answer is not whole by then); a
// read or write that moves nothing waits at most timeouts.ioMs.
DdnsStatus ParseByDDNS(const char* server, int serverPort, const char* name, char* outAddress, size_t outSize,
                       uint16_t* outPort, uint16_t* outPort2, const DdnsTimeouts& timeouts = DdnsTimeouts());

// Sends a registration within the same deadlines; no answer is read.
DdnsStatus RegisterDDNS(const char* server, int serverPort, const char* name, const char* address,
                        uint16_t port, uint16_t dport, const DdnsTimeouts& timeouts = DdnsTimeouts());

}  // namespace devlink
