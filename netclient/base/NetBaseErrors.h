#pragma once

// Result codes of the network library base: 0 is success, every failure a
// negative int grouped by class. Nothing in the library throws, except the
// reader-writer lock's release by a thread that does not own it.
enum NetBaseResult : int {
    NB_OK = 0,
    NB_NO_THREAD = -1,  // Resume/Suspend without a running thread

    // memory and null
    NB_NO_MEMORY = -2,
    NB_NULL = -3,

    // locks and threads
    NB_LOCK_NOT_CREATED = -4,
    NB_LOCK_EXISTS = -5,
    NB_LOCK_CREATE_FAILED = -6,
    NB_THREAD_CREATE_FAILED = -7,
    NB_THREAD_RUNNING = -8,
    NB_THREAD_NOT_RUNNING = -9,
    NB_ALREADY_PRESENT = -10,
    NB_NOT_PRESENT = -11,
    NB_QUEUE_NOT_INITIALISED = -12,
    NB_QUEUE_INITIALISED = -13,
    NB_THREAD_TERMINATED = -14,  // exit code of a thread reported as terminated
    NB_THREAD_EXCEPTION = -15,   // exit code of a thread ended by an exception

    // object state
    NB_NOT_OPEN = -100,
    NB_ALREADY_OPEN = -101,
    NB_THREADED = -102,  // Wait/Poll on a server that runs its own thread

    // UDP sockets
    NB_UDP_NOT_INITIALISED = -200,
    NB_UDP_INITIALISED = -201,
    NB_UDP_NOT_OPEN = -202,
    NB_UDP_OPEN = -203,
    NB_UDP_SOCKET_FAILED = -204,
    NB_UDP_BIND_FAILED = -205,
    NB_UDP_WAIT_FAILED = -206,
    NB_UDP_TOO_LONG = -207,
    NB_UDP_TOO_SHORT = -208,  // a session datagram shorter than its head
    NB_UDP_NOT_MULTICAST = -209,
    NB_UDP_JOIN_REFUSED = -210,
    NB_UDP_RECV_BUFFER_REFUSED = -211,
    NB_UDP_SEND_BUFFER_REFUSED = -212,

    // UDP sessions
    NB_SESSION_MANAGER_NOT_INITIALISED = -300,
    NB_SESSION_MANAGER_INITIALISED = -301,
    NB_UDP_SESSION_RESEND_LIMIT = -302,

    // TCP
    NB_TCP_SOCKET_FAILED = -500,
    NB_TCP_FRAME_TOO_LONG = -501,
    NB_TCP_WAIT_FAILED = -503,
    NB_TCP_PEER_CLOSED = -504,  // the epoll server's zero-byte receive
    NB_TCP_CLOSED = -505,
    NB_TCP_OVERRUN = -506,
    NB_TCP_RECV_BUFFER_REFUSED = -507,
    NB_TCP_SEND_BUFFER_REFUSED = -508,
    NB_TCP_SEND_TIMEOUT = -509,
    NB_TCP_LISTENING = -510,
    NB_TCP_BIND_FAILED = -511,
    NB_TCP_LISTEN_FAILED = -512,
    NB_TCP_PORT_FAILED = -513,  // the epoll server's readiness set
    NB_TCP_NOT_OPEN = -514,
    NB_TCP_OPEN = -515,
    NB_TCP_CONNECTED = -520,
    NB_TCP_NOT_CONNECTED = -521,
    NB_TCP_CONNECT_FAILED = -522,
    NB_TCP_CONNECT_REFUSED = -523,
    NB_TCP_CONNECT_TIMEOUT = -524,
    NB_TCP_ACCEPT_PAUSED = -525,  // accepting paused: no descriptor or memory for a new socket
    NB_TCP_CLOSING = -526,        // the receive thread ends the connection once its pass is over
};
