/*
 * Lists the Linux option files in reading order and checks whether others may write one; the shown
 * texts describe that same list.
 */
#include <sys/stat.h>

#include <cstdlib>

#include "db/OptionFileLocations.h"
#include "db/OptionFiles.h"

namespace db {

std::vector<std::string> standardOptionFiles() {
    std::vector<std::string> files = {"/etc/my.cnf", "/etc/mysql/my.cnf"};
    // With HOME unset or empty, only the two system files are listed.
    if (const char* home = std::getenv("HOME"); home && *home) files.push_back(std::string(home) + "/.my.cnf");
    return files;
}

bool writableByAnyone(const std::string& path) {
    struct stat status {};
    // A missing file or one that is not a regular file gives false.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IWOTH);
}

const char* standardOptionFilesShown() { return "/etc/my.cnf, /etc/mysql/my.cnf, ~/.my.cnf"; }

const char* extraOptionFilePlaceShown() { return "antes de ~/.my.cnf"; }

}  // namespace db
