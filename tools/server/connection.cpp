/*
 * Lists the descriptors in /proc/self/fd and, for each numeric entry, compares the socket's local
 * and peer ports with getsockname and getpeername. The first match is shut down both ways.
 */
#include "tools/server/connection.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <memory>

namespace tv::server {

namespace {

int portOf(const sockaddr_storage &address)
{
    // Any other family gives -1, which never equals a real port.
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return -1;
}

bool hasPorts(int fd, int localPort, int remotePort)
{
    sockaddr_storage local{};
    sockaddr_storage remote{};
    socklen_t localSize = sizeof local;
    socklen_t remoteSize = sizeof remote;
    return getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localSize) == 0
        && getpeername(fd, reinterpret_cast<sockaddr *>(&remote), &remoteSize) == 0
        && portOf(local) == localPort && portOf(remote) == remotePort;
}

struct DirCloser
{
    void operator()(DIR *dir) const { closedir(dir); }
};

} // namespace

bool dropConnection(int localPort, int remotePort)
{
    const std::unique_ptr<DIR, DirCloser> fds(opendir("/proc/self/fd"));
    if (!fds)
        return false;
    while (const dirent *entry = readdir(fds.get())) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips ".", ".." and any name that is not wholly a decimal number.
        if (end == entry->d_name || *end != '\0')
            continue;
        // Only ports are compared, not addresses, and the first match wins. The result is true
        // only when that shutdown succeeds.
        if (hasPorts(int(fd), localPort, remotePort))
            return shutdown(int(fd), SHUT_RDWR) == 0;
    }
    return false;
}

} // namespace tv::server
