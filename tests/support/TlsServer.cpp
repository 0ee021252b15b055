/*
 * Finds the fixture servers from the first lines of files in their folders, and gives tests a
 * temporary folder that is removed with everything in it.
 */
#include "tests/support/TlsServer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace {

// Unlike a plain read, an empty or missing file throws, naming the file and the fixture.
std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    if (line.empty()) throw std::runtime_error("nothing in " + path + ": is the ctest fixture's server running?");
    return line;
}

}  // namespace

const TlsServer& tlsServer() {
    // Built on the first call and kept for the whole run; if the initialiser throws because the
    // files are missing, a later call tries again.
    static const TlsServer server = [] {
        const char* dir = std::getenv("CONVERSOR_TEST_TLS_DIR");
        const std::string folder = dir ? dir : CONVERSOR_TEST_TLS_DIR;
        return TlsServer{std::stoi(firstLine(folder + "/server/port")), folder + "/certs/ca.pem",
                         folder + "/certs/other-ca.pem"};
    }();
    return server;
}

// If <serverDir>/sockdir holds "/tmp/sock1", the socket is "/tmp/sock1/s".
std::string socketOf(const std::string& serverDir) { return firstLine(serverDir + "/sockdir") + "/s"; }

std::string serverSocket() {
    const char* dir = std::getenv("CONVERSOR_TEST_SERVER_DIR");
    return socketOf(dir ? dir : CONVERSOR_TEST_SERVER_DIR);
}

TempFolder::TempFolder() {
    char pattern[] = "/tmp/conversor-test-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps remove_all from throwing inside a destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::write(const std::string& name, const std::string& text) const {
    const std::filesystem::path path = std::filesystem::path(path_) / name;
    // Parent folders are made first, so a name like "a/b.txt" works.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
    return path.string();
}

}  // namespace testsupport
