#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstring>

#include <QGuiApplication>
#include <QRegularExpression>

#include "PovrayLaunch.h"
#include "UniqueFd.h"

namespace torvek {
namespace {

// Whether a Unix socket at `path` takes connections; `abstract` for the
// Linux abstract name space, where X servers also listen.
bool socketTakesConnections(const QByteArray& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path + offset, path.constData(), static_cast<std::size_t>(path.size()));
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return fd && ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address),
                           abstract ? length : sizeof(address)) == 0;
}

}  // namespace

bool povrayDisplayReachable() {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return true;
    // ":0", ":0.0", "unix:0": a local server; others (over TCP) are not tried.
    static const QRegularExpression local(QStringLiteral("^(unix)?:([0-9]+)(\\.[0-9]+)?$"));
    const auto match = local.match(qEnvironmentVariable("DISPLAY"));
    if (!match.hasMatch()) return false;
    const QByteArray socket = "/tmp/.X11-unix/X" + match.captured(2).toLatin1();
    return socketTakesConnections(socket, false) || socketTakesConnections(socket, true);
}

}  // namespace torvek
