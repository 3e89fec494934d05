// Unix-domain datagram endpoints for windows that other processes address.
#include "platform/endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/byte_order.h"

namespace {

constexpr int32_t MAX_ENDPOINTS = 16;
constexpr int32_t MAX_PER_RECEIVE = 64;  // datagrams taken from one socket per call
constexpr size_t MAX_NAME_LENGTH = 200;  // "n-CLASS.TITLE" must stay a short file name

// Socket and link names inside the runtime directory: "h-HANDLE", "t-HANDLE", "n-CLASS.TITLE".
constexpr size_t SOCKET_NAME_CAP = 16;
constexpr size_t LINK_NAME_CAP = MAX_NAME_LENGTH + 8;

struct Endpoint {
    PlatWindow window;  // 0: free
    int fd;             // the bound socket
    int dir_fd;         // the runtime directory it was published in
    pid_t owner;        // the process that published it (a forked child must not remove it)
    char socket_name[SOCKET_NAME_CAP];  // the socket's name in that directory
    char link_name[LINK_NAME_CAP];      // the class-and-title link, empty when it did not fit
};

struct EndpointState {
    char dir[96];  // the runtime directory, no trailing slash
    int dir_fd;    // descriptor + 1 of that directory, as it was checked
    Endpoint endpoints[MAX_ENDPOINTS];
    int client_fd;       // descriptor + 1 of the socket posts and sends go from
    pid_t client_owner;  // the process that made it (a forked child makes its own)
    uint32_t sequence;   // numbers sends, to match their acknowledgements
    int exit_hook;       // the endpoints are removed at exit
    int said_fallback;   // the fallback directory was reported on stderr
    int said_unusable;   // the lack of a directory was reported on stderr
};
EndpointState ep = {};

void encode(const EndpointDatagram& d, uint8_t* out) {
    memcpy(out, "VTM1", 4);
    put32le(out + 4, d.kind);
    put32le(out + 8, d.window);
    put32le(out + 12, d.message);
    put32le(out + 16, d.wparam);
    put32le(out + 20, static_cast<uint32_t>(d.lparam));
    put32le(out + 24, d.sequence);
}

// The directory must be ours alone: a directory (not a link), owned by us, mode 0700. It is
// opened without following a link, the open directory is checked, and from then on it is
// reached only through that descriptor (its sockets and links by name inside it), never by
// its path again: whoever may rename entries where it lies (a temporary directory without the
// sticky bit) cannot put another directory in its place between the check and the use. The
// descriptor is kept as ep.dir_fd.
bool private_dir(const char* path) {
    if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISDIR(opened.st_mode) || opened.st_uid != getuid() ||
        (opened.st_mode & 0777) != 0700) {
        close(fd);
        return false;
    }
    ep.dir_fd = fd + 1;
    return true;
}

// The descriptor of the runtime directory as last checked (runtime_dir must have succeeded).
int dir_fd() { return ep.dir_fd - 1; }

// A socket address for a name inside the directory open at fd: the socket calls take no
// directory descriptor, so the path goes through the process's own descriptor table, which
// leads to the directory that was opened whatever its name has become.
bool address_in(int fd, const char* name, sockaddr_un* address) {
    memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    int n = snprintf(address->sun_path, sizeof(address->sun_path), "/proc/self/fd/%d/%s", fd, name);
    return n > 0 && static_cast<size_t>(n) < sizeof(address->sun_path);
}

// The directory of this user's cache files ($XDG_CACHE_HOME, else ~/.cache), made if missing.
bool cache_dir(char* out, size_t cap) {
    const char* cache = getenv("XDG_CACHE_HOME");
    const char* home = getenv("HOME");
    int n;
    if (cache != nullptr && cache[0] == '/') {
        n = snprintf(out, cap, "%s", cache);
    } else if (home != nullptr && home[0] == '/') {
        n = snprintf(out, cap, "%s/.cache", home);
    } else {
        return false;
    }
    if (n <= 0 || static_cast<size_t>(n) >= cap) return false;
    mkdir(out, 0700);
    return true;
}

// Says once a process what became of the directory in the temporary directory.
void report_once(int* said, const char* format, const char* a, const char* b) {
    if (*said) return;
    *said = 1;
    fprintf(stderr, format, a, b);
}

// Looked up at every use, so that a change of XDG_RUNTIME_DIR takes effect (tests rely on it).
const char* runtime_dir() {
    if (ep.dir_fd != 0) close(ep.dir_fd - 1);
    ep.dir_fd = 0;
    char* dir = ep.dir;
    size_t cap = sizeof(ep.dir);
    const char* base = getenv("XDG_RUNTIME_DIR");
    if (base != nullptr && base[0] == '/') {
        int n = snprintf(dir, cap, "%s/vantorel", base);
        if (n > 0 && static_cast<size_t>(n) < cap && private_dir(dir)) return dir;
        report_once(&ep.said_unusable,
                    "lobby link: %s is not a private directory of this user%s; "
                    "no window is published\n",
                    dir, "");
        return nullptr;
    }
    const char* temporary = getenv("TMPDIR");
    if (temporary == nullptr || temporary[0] != '/') temporary = "/tmp";
    char shared[sizeof(ep.dir)];
    int n = snprintf(shared, sizeof(shared), "%s/vantorel-%u", temporary,
                     static_cast<unsigned>(getuid()));
    if (n > 0 && static_cast<size_t>(n) < sizeof(shared) && private_dir(shared)) {
        memcpy(dir, shared, static_cast<size_t>(n) + 1);
        return dir;
    }
    // Someone else took the name (or left it unsafe): a directory in our own cache, named for
    // this machine, since a home directory may be shared between machines.
    char cache[sizeof(ep.dir)];
    char host[64] = "";
    if (gethostname(host, sizeof(host) - 1) != 0) host[0] = '\0';
    host[sizeof(host) - 1] = '\0';
    if (cache_dir(cache, sizeof(cache))) {
        n = snprintf(dir, cap, "%s/vantorel-run-%s", cache, host);
        if (n > 0 && static_cast<size_t>(n) < cap && private_dir(dir)) {
            report_once(&ep.said_fallback,
                        "lobby link: %s is not a private directory of this "
                        "user; using %s instead\n",
                        shared, dir);
            return dir;
        }
    }
    report_once(&ep.said_unusable,
                "lobby link: %s is not a private directory of this user%s; "
                "no window is published\n",
                shared, ", and there is no other");
    return nullptr;
}

void socket_name(PlatWindow window, char out[SOCKET_NAME_CAP]) {
    snprintf(out, SOCKET_NAME_CAP, "h-%08x", static_cast<unsigned>(window));
}

// The window's socket in the runtime directory (checked now): its name and its address.
bool socket_address(PlatWindow window, char name[SOCKET_NAME_CAP], sockaddr_un* address) {
    if (runtime_dir() == nullptr) return false;
    socket_name(window, name);
    return address_in(dir_fd(), name, address);
}

// The class-and-title link's name, file-name-safe: letters, digits, '_' and '-' stay, other
// bytes are %XX.
bool link_name(const char* class_name, const char* title, char out[LINK_NAME_CAP]) {
    if (class_name == nullptr || title == nullptr) return false;
    char name[MAX_NAME_LENGTH + 8];
    size_t length = 0;
    const char* parts[2] = {class_name, title};
    for (int part = 0; part < 2; part++) {
        if (part == 1) name[length++] = '.';
        for (const char* c = parts[part]; *c != '\0'; c++) {
            if (length + 3 > MAX_NAME_LENGTH) return false;
            unsigned char b = static_cast<unsigned char>(*c);
            bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                         (b >= '0' && b <= '9') || b == '_' || b == '-';
            if (plain) {
                name[length++] = static_cast<char>(b);
            } else {
                length += static_cast<size_t>(snprintf(name + length, 4, "%%%02X", b));
            }
        }
    }
    name[length] = '\0';
    int n = snprintf(out, LINK_NAME_CAP, "n-%s", name);
    return n > 0 && static_cast<size_t>(n) < LINK_NAME_CAP;
}

bool enable_credentials(int fd) {
    int on = 1;
    return setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) == 0;
}

int client_socket() {
    if (ep.client_fd != 0 && ep.client_owner == getpid()) return ep.client_fd - 1;
    // A child of fork shares its parent's socket: it needs its own, or acknowledgements
    // would reach either process.
    if (ep.client_fd != 0) close(ep.client_fd - 1);
    ep.client_fd = 0;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // An address of the abstract namespace chosen by the kernel, so receivers can answer.
    sockaddr_un self = {};
    self.sun_family = AF_UNIX;
    if (!enable_credentials(fd) ||
        bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof(sa_family_t)) != 0) {
        close(fd);
        return -1;
    }
    ep.client_fd = fd + 1;
    ep.client_owner = getpid();
    return fd;
}

// Receives one datagram from this user; false when none is waiting. The sender's address
// goes to from (when given).
bool receive_one(int fd, EndpointDatagram* d, sockaddr_un* from, socklen_t* from_length) {
    for (int32_t attempt = 0; attempt < MAX_PER_RECEIVE; attempt++) {
        uint8_t bytes[ENDPOINT_DATAGRAM_SIZE + 1];
        iovec io = {bytes, sizeof(bytes)};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        sockaddr_un sender = {};
        msghdr m = {};
        m.msg_name = &sender;
        m.msg_namelen = sizeof(sender);
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof(control);
        ssize_t n = recvmsg(fd, &m, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        bool same_user = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_CREDENTIALS) continue;
            ucred cred;
            memcpy(&cred, CMSG_DATA(c), sizeof(cred));
            same_user = cred.uid == getuid();
        }
        if (!same_user || (m.msg_flags & MSG_TRUNC) ||
            !endpoint_decode(bytes, static_cast<size_t>(n), d)) {
            continue;
        }
        if (from != nullptr) {
            *from = sender;
            *from_length = m.msg_namelen;
        }
        return true;
    }
    return false;
}

// Delivers a datagram to a window's socket. A socket file that nobody is bound to any more
// (its process died) is removed.
bool deliver(PlatWindow window, const EndpointDatagram& d) {
    sockaddr_un to;
    char name[SOCKET_NAME_CAP];
    int fd = client_socket();
    if (fd < 0 || !socket_address(window, name, &to)) return false;
    uint8_t bytes[ENDPOINT_DATAGRAM_SIZE];
    encode(d, bytes);
    ssize_t n = sendto(fd, bytes, sizeof(bytes), MSG_DONTWAIT | MSG_NOSIGNAL,
                       reinterpret_cast<sockaddr*>(&to), sizeof(to));
    if (n == ENDPOINT_DATAGRAM_SIZE) return true;
    if (errno == ECONNREFUSED) unlinkat(dir_fd(), name, 0);
    return false;
}

// Reads the handle a name link in the directory at dir points at; 0 when there is none.
PlatWindow read_name(int dir, const char* name) {
    char target[32];
    ssize_t n = readlinkat(dir, name, target, sizeof(target) - 1);
    if (n <= 0) return 0;
    target[n] = '\0';
    unsigned handle = 0;
    char extra = 0;
    if (sscanf(target, "h-%8x%c", &handle, &extra) != 1) return 0;
    return static_cast<PlatWindow>(handle);
}

// 1 when a socket is bound at the window's address.
bool alive(PlatWindow window) {
    sockaddr_un to;
    char name[SOCKET_NAME_CAP];
    if (!socket_address(window, name, &to)) return false;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int result = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    int error = errno;
    close(fd);
    if (result == 0) return true;
    if (error == ECONNREFUSED) unlinkat(dir_fd(), name, 0);
    return false;
}

int64_t now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void withdraw_all_at_exit() {
    for (Endpoint& e : ep.endpoints) {
        if (e.window != 0) endpoint_withdraw(e.window);
    }
}

}  // namespace

int32_t endpoint_decode(const uint8_t* bytes, size_t length, EndpointDatagram* out) {
    if (bytes == nullptr || out == nullptr ||
        length != static_cast<size_t>(ENDPOINT_DATAGRAM_SIZE) || memcmp(bytes, "VTM1", 4) != 0) {
        return 0;
    }
    out->kind = get32le(bytes + 4);
    out->window = get32le(bytes + 8);
    out->message = get32le(bytes + 12);
    out->wparam = get32le(bytes + 16);
    out->lparam = static_cast<int32_t>(get32le(bytes + 20));
    out->sequence = get32le(bytes + 24);
    return 1;
}

int32_t endpoint_accepts(const EndpointDatagram& d, PlatWindow window) {
    constexpr uint32_t LAST_USER_MESSAGE = 0x7FFF;  // the WM_USER range ends here
    if (window == 0 || d.window != window) return 0;
    if (d.kind != ENDPOINT_POST && d.kind != ENDPOINT_SEND) return 0;
    return d.message >= WM_USER && d.message <= LAST_USER_MESSAGE ? 1 : 0;
}

const char* endpoint_runtime_dir() { return runtime_dir(); }

PlatWindow endpoint_process_handle(uint32_t slot) {
    return ((static_cast<uint32_t>(getpid()) & 0x3FFFFFu) << 10) | (slot & 0x3FFu);
}

int32_t endpoint_publish(PlatWindow window, const char* class_name, const char* title) {
    sockaddr_un address;
    char name[SOCKET_NAME_CAP];
    if (window == 0 || !socket_address(window, name, &address)) return 0;
    Endpoint* e = nullptr;
    for (Endpoint& candidate : ep.endpoints) {
        if (candidate.window == 0 && e == nullptr) e = &candidate;
    }
    if (e == nullptr) return 0;
    // The endpoint keeps the directory it is published in, for its withdrawal.
    int dir = fcntl(dir_fd(), F_DUPFD_CLOEXEC, 0);
    if (dir < 0) return 0;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        close(dir);
        return 0;
    }
    // A file left under this handle belongs to a dead process that had our process id.
    unlinkat(dir, name, 0);
    if (!enable_credentials(fd) || !address_in(dir, name, &address) ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        close(dir);
        return 0;
    }
    *e = Endpoint{};
    e->window = window;
    e->fd = fd;
    e->dir_fd = dir;
    e->owner = getpid();
    strcpy(e->socket_name, name);
    char link[LINK_NAME_CAP];
    char temporary[SOCKET_NAME_CAP];
    snprintf(temporary, sizeof(temporary), "t-%08x", static_cast<unsigned>(window));
    // Link under a private name, then rename over the public one: finders never see a
    // half-made name, and a newer window takes the name over.
    if (link_name(class_name, title, link)) {
        unlinkat(dir, temporary, 0);
        if (symlinkat(name, dir, temporary) == 0 && renameat(dir, temporary, dir, link) == 0) {
            strcpy(e->link_name, link);
        } else {
            unlinkat(dir, temporary, 0);
        }
    }
    if (!ep.exit_hook) {
        ep.exit_hook = 1;
        atexit(withdraw_all_at_exit);
    }
    return 1;
}

void endpoint_withdraw(PlatWindow window) {
    for (Endpoint& e : ep.endpoints) {
        if (e.window != window || window == 0) continue;
        close(e.fd);
        if (e.owner == getpid()) {
            unlinkat(e.dir_fd, e.socket_name, 0);
            if (e.link_name[0] != '\0' && read_name(e.dir_fd, e.link_name) == window)
                unlinkat(e.dir_fd, e.link_name, 0);
        }
        close(e.dir_fd);
        e = Endpoint{};
    }
}

PlatWindow endpoint_find(const char* class_name, const char* title) {
    char link[LINK_NAME_CAP];
    if (runtime_dir() == nullptr || !link_name(class_name, title, link)) return 0;
    PlatWindow window = read_name(dir_fd(), link);
    if (window == 0) return 0;
    if (alive(window)) return window;
    // Left by a process that was killed: remove the name unless someone took it meanwhile.
    if (read_name(dir_fd(), link) == window) unlinkat(dir_fd(), link, 0);
    return 0;
}

int32_t endpoint_post(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam) {
    return deliver(window, {ENDPOINT_POST, window, message, wparam, lparam, 0}) ? 1 : 0;
}

int32_t endpoint_send(PlatWindow window, uint32_t message, uint32_t wparam, int32_t lparam,
                      int32_t timeout_ms, int32_t* result) {
    uint32_t sequence = ++ep.sequence;
    if (!deliver(window, {ENDPOINT_SEND, window, message, wparam, lparam, sequence})) return 0;
    int fd = client_socket();
    int64_t deadline = now_ms() + (timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
        int64_t left = deadline - now_ms();
        if (left < 0) left = 0;
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) {
            if (left == 0) return 0;
            continue;
        }
        EndpointDatagram d;
        while (receive_one(fd, &d, nullptr, nullptr)) {
            // Late answers to earlier sends that timed out are dropped here.
            if (d.kind != ENDPOINT_ACK || d.sequence != sequence || d.window != window) continue;
            if (result != nullptr) *result = d.lparam;
            return 1;
        }
    }
}

int32_t endpoint_receive(EndpointHandler handler, int32_t acknowledge) {
    // Only sockets that poll finds readable are read: an idle program makes no failed reads.
    pollfd fds[MAX_ENDPOINTS];
    int32_t slots[MAX_ENDPOINTS];
    int count = 0;
    for (int32_t i = 0; i < MAX_ENDPOINTS; i++) {
        const Endpoint& e = ep.endpoints[i];
        if (e.window == 0 || e.owner != getpid()) continue;
        fds[count] = {e.fd, POLLIN, 0};
        slots[count++] = i;
    }
    if (count == 0 || poll(fds, static_cast<nfds_t>(count), 0) <= 0) return 0;
    int32_t handled = 0;
    for (int k = 0; k < count; k++) {
        if ((fds[k].revents & POLLIN) == 0) continue;
        Endpoint* e = &ep.endpoints[slots[k]];
        PlatWindow window = e->window;
        // An earlier handler may have withdrawn this window, or published another in its slot.
        if (window == 0 || e->fd != fds[k].fd) continue;
        int fd = e->fd;
        EndpointDatagram d;
        sockaddr_un from;
        socklen_t from_length = 0;
        for (int32_t n = 0; n < MAX_PER_RECEIVE && receive_one(fd, &d, &from, &from_length); n++) {
            if (!endpoint_accepts(d, window)) continue;
            int32_t result =
                handler(window, d.message, d.wparam, d.lparam, d.kind == ENDPOINT_SEND ? 1 : 0);
            handled++;
            // The handler may have withdrawn this window, closing its socket.
            if (e->window != window) break;
            if (!acknowledge || d.kind != ENDPOINT_SEND) continue;
            if (from_length <= sizeof(sa_family_t)) continue;
            uint8_t bytes[ENDPOINT_DATAGRAM_SIZE];
            encode({ENDPOINT_ACK, window, d.message, d.wparam, result, d.sequence}, bytes);
            sendto(fd, bytes, sizeof(bytes), MSG_DONTWAIT | MSG_NOSIGNAL,
                   reinterpret_cast<sockaddr*>(&from), from_length);
        }
    }
    return handled;
}

int32_t endpoint_wait(int32_t timeout_ms, int extra_fd) {
    pollfd fds[MAX_ENDPOINTS + 1];
    int count = 0;
    for (const Endpoint& e : ep.endpoints) {
        if (e.window != 0 && e.owner == getpid()) fds[count++] = {e.fd, POLLIN, 0};
    }
    int extra_index = -1;
    if (extra_fd >= 0) {
        extra_index = count;
        fds[count++] = {extra_fd, POLLIN, 0};
    }
    if (count == 0) return 0;
    if (poll(fds, static_cast<nfds_t>(count), timeout_ms) <= 0) return 0;
    int32_t ready = 0;
    for (int i = 0; i < count; i++) {
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        ready |= i == extra_index ? 2 : 1;
    }
    return ready;
}

int32_t endpoint_any() {
    for (const Endpoint& e : ep.endpoints) {
        if (e.window != 0 && e.owner == getpid()) return 1;
    }
    return 0;
}
