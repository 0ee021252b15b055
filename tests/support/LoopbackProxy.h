#pragma once
// A TCP proxy on 127.0.0.1 in front of a test server, to play a network that fails while both ends
// stay up: on command it stops forwarding, reading nothing from either side while keeping every
// socket open (a dropped VPN, a sleeping laptop's Wi-Fi, a stateful firewall that timed out); or it
// passes a client's COMMIT to the server and then closes that connection at once, so that the
// commit is made and its answer lost; or it closes a connection on a client that is still writing
// (a server gone in the middle of a statement); or it passes the server's refusals on without
// their text.
//
// It runs on threads of the test process for as long as the object lives, so a suite, or a child
// process the suite starts, logs in to 127.0.0.1:port() as to the server behind.

#include <cstddef>
#include <memory>

#include "tests/support/TestServer.h"

namespace testsupport {

// How the proxy reads what it forwards.
enum class ProxyTraffic {
    Packets,  // the client's bytes by whole packets, so that a COMMIT can be told
    Encrypted,  // links that go TLS: bytes as they come both ways, no COMMIT told
    RefusalsWithoutText,  // as Packets, and each error packet of the server loses its text (its
                          // number and SQLSTATE stay), as a server may send it
};

class LoopbackProxy {
public:
    explicit LoopbackProxy(int serverPort = testsupport::serverPort(), ProxyTraffic traffic = ProxyTraffic::Packets);
    // Closes the listening port and every connection still open through it.
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    int port() const;

    // Every connection, open or to come, stops forwarding: what either side sends stays in the
    // sockets' buffers, and a new connection is taken but answered by nothing.
    void goSilent();
    // Forwarding again, with what waited in the buffers.
    void resume();
    // The next COMMIT a client sends is passed to the server, then its connection is closed both ways.
    void dropAfterNextCommit();
    // Whether a connection was closed so.
    bool commitDropped() const;
    // A connection whose client has sent more than `bytes` (from its start) is closed on the client:
    // a FIN, then a reset for what is left unread, as a server that goes away in the middle of a
    // statement; the server's side is closed too. Connections taken from then on keep a small
    // receive window, so a client that sends one statement larger than its own send buffer (4 MB
    // at most on Linux) is still writing it when the cut comes, however fast either side runs.
    void cutWhenAClientHasSent(std::size_t bytes);
    // Connections closed so.
    int cuts() const;
    // Connections taken so far.
    int connections() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace testsupport
