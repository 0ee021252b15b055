#pragma once
// The server that takes encrypted links only (require_secure_transport=ON), started once for the
// whole run by the ctest fixture "tls_server" (scripts/tls-test-server): its certificate, for
// 127.0.0.1, is signed by a CA made for it with openssl; a second CA that signed nothing stands for
// the wrong one.

#include <string>

namespace testsupport {

struct TlsServer {
    int port = 0;
    std::string caFile;
    std::string otherCaFile;
};

// Throws when the fixture has not started it.
const TlsServer& tlsServer();

// The Unix socket of a server started by scripts/test-server in `serverDir` (its folder is named
// in <serverDir>/sockdir; the socket is "s" there).
std::string socketOf(const std::string& serverDir);
// The socket of the server the ctest fixture "mariadb" started.
std::string serverSocket();

// A folder for a test's files, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    // Writes the file (its folders made as needed) and returns its path.
    std::string write(const std::string& name, const std::string& text) const;

private:
    std::string path_;
};

}  // namespace testsupport
