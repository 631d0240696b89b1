// Where the daemon's notifications come from, and how a desktop program
// tells them from datagrams that anybody else sent.
//
// The notification ports are open to every local user, so the datagram
// itself proves nothing. Every process that posts notifications sends them
// from one UDP socket bound to 127.0.0.1 on a privileged port (the first
// free one from 1023 down to 600), which only root (or a program given
// CAP_NET_BIND_SERVICE) can bind. A receiver accepts a datagram only from
// 127.0.0.1 on a port below 1024. Where the administrator has lowered
// net.ipv4.ip_unprivileged_port_start below the sender's port, the port
// alone proves nothing, and the receiver also looks up the socket bound to
// that port in the kernel's table (/proc/net/udp): it must be root's.
// The layout of the datagrams is unchanged. See docs/decisions.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <sys/types.h>
#include <vector>

// The sending socket of this process, made at the first call and kept
// open (close-on-exec); -1 (errno EACCES for a process that may not bind a
// privileged port, EADDRINUSE when every port of the range is taken). A
// failed attempt is retried at the next call.
int courier_notify_socket();
// Its port (host order), 0 while it has none.
int courier_notify_port();

// One datagram from the notification socket to 127.0.0.1:port. 0, or -1.
int courier_send_to_port(int port, const void *data, size_t len);

// May a datagram from addr:port (host byte order) be the daemon's?
bool courier_from_daemon(uint32_t addr, uint16_t port);

// The owners (uids) of the sockets in a /proc/net/udp table that are bound
// to port on 127.0.0.1 or on every address.
std::vector<uid_t> udp_socket_owners(std::string_view table, uint16_t port);
