#include "tests/support/MysqlFace.h"

#include "tests/support/LoopbackSockets.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace testsupport {

namespace {

constexpr char kMysqlVersion[] = "8.0.36";
constexpr char kMysqlAuthPlugin[] = "caching_sha2_password";  // MySQL 8's default
constexpr unsigned char kClientMysql = 1;  // the lowest capability bit: "a MySQL server"

}  // namespace

std::string asMysqlGreeting(const std::string& payload) {
    // protocol 10, version text, NUL, connection id (4), scramble (8), filler (1), capabilities'
    // low half (2), character set (1), status (2), capabilities' high half (2), scramble length (1),
    // 6 reserved bytes, and where MySQL has 4 more reserved bytes MariaDB puts its extended
    // capabilities; then the scramble's second part and the authentication plugin's name, which
    // becomes MySQL 8's default (the client then loads that plugin; the server, which lacks it,
    // asks to switch to the account's own).
    const std::size_t versionEnd = payload.find('\0', 1);
    if (payload.empty() || payload[0] != 10 || versionEnd == std::string::npos ||
        payload.size() < versionEnd + 1 + 4 + 8 + 1 + 2 + 1 + 2 + 2 + 1 + 10)
        throw std::runtime_error("MysqlFace: not a server greeting");
    std::string out;
    out += payload[0];
    out += kMysqlVersion;
    out.append(payload, versionEnd, std::string::npos);
    const std::size_t capabilities = 1 + sizeof kMysqlVersion + 4 + 8 + 1;  // past the version's NUL
    out[capabilities] = static_cast<char>(static_cast<unsigned char>(out[capabilities]) | kClientMysql);
    const std::size_t scrambleLength = static_cast<unsigned char>(out[capabilities + 2 + 1 + 2 + 2]);
    const std::size_t extended = capabilities + 2 + 1 + 2 + 2 + 1 + 6;
    out.replace(extended, 4, 4, '\0');
    const std::size_t plugin = extended + 4 + std::max<std::size_t>(13, scrambleLength > 8 ? scrambleLength - 8 : 0);
    if (plugin < out.size()) {
        const std::size_t pluginEnd = out.find('\0', plugin);
        out.replace(plugin, pluginEnd == std::string::npos ? std::string::npos : pluginEnd - plugin, kMysqlAuthPlugin);
    }
    return out;
}

std::string loginPluginOf(const std::string& payload) {
    // capabilities (4), largest packet (4), character set (1), 23 reserved bytes, the user's name,
    // the authentication data, the database, then the plugin's name.
    constexpr std::uint32_t kConnectWithDatabase = 0x8, kSecureConnection = 0x8000, kPluginAuth = 0x80000,
                            kLengthEncodedData = 0x200000;
    if (payload.size() <= 32) return "";
    auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(payload[at])); };
    const std::uint32_t capabilities = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    auto pastText = [&](std::size_t at) {
        const std::size_t end = payload.find('\0', at);
        return end == std::string::npos ? payload.size() : end + 1;
    };
    std::size_t at = pastText(32);
    if (at >= payload.size()) return "";
    if (capabilities & kLengthEncodedData) {
        const std::uint32_t first = byte(at);
        std::size_t length = first, size = 1;
        if (first == 0xfc || first == 0xfd) {
            size = first == 0xfc ? 3 : 4;
            length = 0;
            for (std::size_t i = size - 1; i >= 1 && at + i < payload.size(); --i) length = length << 8 | byte(at + i);
        }
        at += size + length;
    } else if (capabilities & kSecureConnection) {
        at += 1 + byte(at);
    } else {
        at = pastText(at);
    }
    if (capabilities & kConnectWithDatabase) at = pastText(at);
    if (!(capabilities & kPluginAuth) || at >= payload.size()) return "";
    return payload.substr(at, pastText(at) - at - (payload.find('\0', at) == std::string::npos ? 0 : 1));
}

struct MysqlFace::State {
    int serverPort = 0;
    std::atomic<int> greetings{0};
    std::mutex mutex;
    std::vector<std::string> plugins;  // under mutex
    std::optional<LoopbackAcceptor> acceptor;  // last: its threads use the rest

    // One connection: the greeting rewritten, then bytes both ways until either side closes.
    void forward(int client) {
        const int server = connectToLoopback(serverPort);
        if (server >= 0 && passGreeting(server, client) && passLogin(client, server)) pump(client, server);
        closeQuietly(server);
        closeQuietly(client);
    }

    bool passGreeting(int server, int client) {
        char header[4];
        if (!readAll(server, header, 4)) return false;
        const std::size_t length = static_cast<unsigned char>(header[0]) |
                                   static_cast<std::size_t>(static_cast<unsigned char>(header[1])) << 8 |
                                   static_cast<std::size_t>(static_cast<unsigned char>(header[2])) << 16;
        std::string payload(length, '\0');
        if (!readAll(server, payload.data(), length)) return false;
        std::string packet;
        try {
            const std::string greeting = asMysqlGreeting(payload);
            packet = {static_cast<char>(greeting.size() & 0xff), static_cast<char>(greeting.size() >> 8 & 0xff),
                      static_cast<char>(greeting.size() >> 16 & 0xff), header[3]};
            packet += greeting;
            ++greetings;
        } catch (const std::runtime_error&) {
            // an error packet (too many connections, a blocked host): the client reads it as it is
            packet.assign(header, 4);
            packet += payload;
        }
        return writeAll(client, packet.data(), packet.size());
    }

    // The client's answer to the greeting, passed on as it is; its plugin's name noted.
    bool passLogin(int client, int server) {
        char header[4];
        if (!readAll(client, header, 4)) return false;
        const std::size_t length = static_cast<unsigned char>(header[0]) |
                                   static_cast<std::size_t>(static_cast<unsigned char>(header[1])) << 8 |
                                   static_cast<std::size_t>(static_cast<unsigned char>(header[2])) << 16;
        std::string packet(header, 4);
        packet.resize(4 + length);
        if (!readAll(client, packet.data() + 4, length)) return false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            plugins.push_back(loginPluginOf(packet.substr(4)));
        }
        return writeAll(server, packet.data(), packet.size());
    }

    void pump(int client, int server) {
        char buffer[65536];
        for (;;) {
            pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {acceptor->stopSignal(), POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[2].revents) return;
            for (int i = 0; i < 2; ++i) {
                if (!fds[i].revents) continue;
                const ssize_t got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0 || !writeAll(fds[1 - i].fd, buffer, static_cast<std::size_t>(got))) return;
            }
        }
    }
};

MysqlFace::MysqlFace(int serverPort) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.serverPort = serverPort;
    s.acceptor.emplace("MysqlFace", [&s](int client) { s.forward(client); });
}

MysqlFace::~MysqlFace() { state_->acceptor.reset(); }

int MysqlFace::port() const { return state_->acceptor->port(); }

int MysqlFace::greetings() const { return state_->greetings; }

std::vector<std::string> MysqlFace::loginPlugins() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->plugins;
}

}  // namespace testsupport
