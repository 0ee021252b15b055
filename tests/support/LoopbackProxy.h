#pragma once
// A TCP proxy on 127.0.0.1 in front of a test server, to play a network that fails while both ends
// stay up: on command it stops forwarding, reading nothing from either side while keeping every
// socket open (a dropped VPN, a sleeping laptop's Wi-Fi, a stateful firewall that timed out); or it
// passes a client's COMMIT to the server and then closes that connection at once, so that the
// commit is made and its answer lost.
//
// It runs on threads of the test process for as long as the object lives, so a suite, or a child
// process the suite starts, logs in to 127.0.0.1:port() as to the server behind.

#include <memory>

#include "tests/support/TestServer.h"

namespace testsupport {

class LoopbackProxy {
public:
    explicit LoopbackProxy(int serverPort = testsupport::serverPort());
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
    // Connections taken so far.
    int connections() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace testsupport
