#pragma once

#include "base/Export.h"

class InetAddr;
class NetworkCardSource;

// Address tools of the local machine, exported for programs that link
// against Lanscout: lists the machine's own IPv4 or IPv6 addresses, checks
// address texts and turns a text or host name into an InetAddr.
//
// IP versions: 1 IPv4, 2 IPv6. Buffers named ip are the caller's and hold at
// least 49 bytes. No lock: each caller uses its own object.
class LANSCOUT_EXPORT IPTool {
public:
    static constexpr int kMaxAddresses = 30;
    static constexpr int kAddressSize = 49;  // 48 characters and the terminator

    // Lists the kernel's addresses.
    IPTool();
    // Lists the addresses of source (not owned; it must outlive the object).
    explicit IPTool(const NetworkCardSource& source);
    ~IPTool();
    IPTool(const IPTool& other);
    IPTool& operator=(const IPTool& other);

    // Lists the addresses of the machine's cards that are up (loopback cards
    // left out): IPv4 for type 1, IPv6 for any other type. At most 30 are
    // kept. False when the query failed; for IPv6 also when an address could
    // not be turned into text (the addresses before it stay listed).
    bool enumIPList(int type);
    // Addresses listed by the last enumIPList.
    int getEnumIPNum();
    // Copies listed address index into ip: false for an index out of range or
    // a null ip.
    bool getEnumIP(int index, char* ip);
    // Type 1: copies the last IPv4 address listed; type 2: the first IPv6
    // one. True when the enumeration succeeded, also when nothing was copied
    // (no address, or ip null). False for other types.
    bool getLocalIP(int type, char* ip);
    // A text that passes the IPv4 or IPv6 check is stored unchanged as addr's
    // IP with its version; any other text is resolved as a host name. The
    // port of addr is never changed. False when a name does not resolve.
    bool getInetAddr(const char* text, InetAddr& addr);
    // Resolves a host name; the first result's numeric text and version go
    // to addr. False (addr unchanged, the resolver's code in errno) when it
    // does not resolve.
    bool getIPbyHostname(const char* name, InetAddr& addr);
    // True with type 1 for an IPv4 text (optionally with ":port"), else true
    // with type 2 for an IPv6 text (optionally with "/prefix"); false with
    // type unchanged otherwise.
    bool checkIPAddress(const char* text, int& type);

    // Kept for callers; they do nothing and answer true.
    bool getEthIP(int index, char* ip);
    bool get3GIP(int index, char* ip);
    bool getAdslIP(int index, char* ip);
    bool getMacAddr(char* mac);
    bool getIpv6Mask(int& mask);

    // Writes the binary digits of value, most significant first, without a
    // terminator into out (room for 31 characters): their count; 0 writes
    // nothing; a negative value gives -1 and leaves out untouched.
    static int dtob(int value, char* out);

private:
    bool checkIPv4Address(const char* text);
    bool checkIPv6Address(const char* text);
    void addEntry(const char* text);

    char ipList[kMaxAddresses][kAddressSize];
    int enumIPNum;
    const NetworkCardSource* cardSource;
};
