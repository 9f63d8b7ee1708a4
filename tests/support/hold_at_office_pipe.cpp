// Preloaded into LibreOffice by a test: the moment the process has made its single-instance pipe
// (a socket bound under a name holding "OSL_PIPE_"), it stops itself, so that the test meets it
// there, with the pipe made and the conversion not yet done, however fast the machine is.

#include <dlfcn.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

extern "C" int bind(int fd, const struct sockaddr* address, socklen_t length) {
    using Bind = int (*)(int, const struct sockaddr*, socklen_t);
    static const auto real = reinterpret_cast<Bind>(::dlsym(RTLD_NEXT, "bind"));
    const int result = real(fd, address, length);
    if (result == 0 && address != nullptr && address->sa_family == AF_UNIX) {
        const auto* local = reinterpret_cast<const struct sockaddr_un*>(address);
        if (::strstr(local->sun_path, "OSL_PIPE_") != nullptr) ::raise(SIGSTOP);
    }
    return result;
}
