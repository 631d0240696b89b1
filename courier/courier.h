// The message bus: synchronous requests from clients to the daemon over a
// Unix stream socket next to the lock file (<lock path>.sock), and
// notifications posted by the daemon as UDP datagrams to 127.0.0.1 on the
// desktop programs' ports (and to clients registered with a callback).
#pragma once

#include <cstddef>
#include <sys/types.h>
#include <vector>

#include "libnetq/seams.h" // dprintf

// Who sent a request, read from the socket when it connected (SO_PEERCRED,
// and SO_PEERGROUPS for its supplementary groups).
struct PeerInfo {
  pid_t pid;
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};

// The daemon's command handler: request bytes (code + payload) and their
// length, the reply buffer (LM_REPLY_BUF bytes) and the reply size word.
// A reply size of 0 means "nothing written": the client's buffer stays as
// it was.
using CmdHandler = void (*)(const char *req, int reqlen, char *reply, int *replysize,
                            const PeerInfo &peer);
// A client's notification callback, called on a bus thread with the posted bytes.
using NotifyCallback = void (*)(const char *data, int len);

// Quick requests: reads that take little time. The server answers them,
// one at a time, while another request (a long one) runs, so the handler
// is then called concurrently with itself for them. A quick request still
// waits behind an earlier request of the same client (same process) that
// has not started yet, and another request does not start before the same
// client's quick requests are answered: each client's replies keep the
// order of its requests, except that a quick request does not wait for
// one of the client's long requests already running. Null (the default):
// every request in turn, one at a time.
using QuickTest = bool (*)(const char *req, int reqlen);
void Com_SetQuickRequests(QuickTest quick);

// Take the daemon's single-instance lock on the lock file. 0, or -1 with
// errno EWOULDBLOCK when another daemon holds it (other errors: errno).
// The lock stays held until Com_Finalize (or the end of the process).
int Com_LockServer(const char *lockpath);

// Join the bus. id 0 = the daemon (handler required; takes the lock if
// Com_LockServer was not called); other ids are clients, with an optional
// callback. Returns 0, or -1.
int Com_Initialize(int id, const char *lockpath, CmdHandler handler, int debug);
int Com_Initialize(int id, const char *lockpath, NotifyCallback callback, int debug);
// A client without callback: Com_Initialize(id, path, nullptr, debug).
int Com_Initialize(int id, const char *lockpath, std::nullptr_t, int debug);
// A null or empty lock path means lm_path(LM_LOCK_FILE). A client that
// registers a callback is lm: it receives what is posted to targets -1 and
// 1. Its connection is made before Com_Initialize returns when the daemon
// is running; otherwise (or when it is lost) a bus thread retries it every
// half second.

// Leave the bus. A process that joined as a client ends its newest client
// registration (and the callback connection when that one made it); a
// server living in the same process (a test's stand-in daemon) keeps
// running. A process that joined only as the server (locd) stops it: the
// socket file is removed and the lock file released.
void Com_Finalize();
// Stop this process's server only; its client registrations stay.
void Com_FinalizeServer();

// Send a request to party target (0, the daemon) and wait at most wait_sec
// seconds for the reply; copies at most recvlen bytes of it into recvbuf.
// Returns the number of bytes copied, 0 when the daemon wrote nothing, -1 on
// time-out or failure (recvbuf untouched). A late reply is discarded.
// After -1, errno tells why: ENOENT or ECONNREFUSED when no daemon listens
// on the socket, ETIMEDOUT when it did not answer in time, ECONNRESET when
// it closed the connection without a reply, EINVAL for bad arguments.
// Requests are at most 64 KiB. Safe to call from several threads.
int SendandRetriveMsg(int target, int wait_sec, int sendlen, const void *sendbuf, int recvlen,
                      void *recvbuf);

// Post a notification: target -1 all, 1 lm, 2 lmback, 4 the list receiver.
// One datagram to 127.0.0.1 on both ports of each targeted program (4: lm's
// ports), sent from this process's privileged port (origin.h), which the
// receivers require; -1 and 1 also reach the callback client. 0, or -1 for
// an unknown target or len outside 0..LM_UDP_MAX (errno EINVAL), or when
// this process may not bind a privileged port (no datagram was sent; the
// callback client still got the message).
int PostMsg(int target, int len, const void *data);

// Hold (1) or release (0) requests while the daemon initialises.
void setMsgMutex(int flag);
// Whether requests are held now (1) or served (0).
int getMsgMutex();

// Shared variables that the daemon writes.
extern int syc_PostMsg;
extern int m_bApplyprofile;
extern int m_iWaitResult;

// UDP port of a desktop program after the optional offset in the
// environment variable LUMETRA_PORT_OFFSET (tests on a shared host).
int courier_port(int base_port);

// Time a connection has to deliver its whole request before the server
// drops it (default 5000 ms; ms <= 0 restores the default). For tests.
void courier_set_read_limit_ms(int ms);
