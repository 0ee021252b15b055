#pragma once
// What each run from the window leaves behind: its log and its JSON report, side by side in the
// user's data folder (the platform's application data location; on Linux under
// ~/.local/share/), named after the run's start, so one run's pair never replaces another's:
//   conversao-20250301T120000.120Z.log   a header (servers and databases, never a password; the
//                                        delete option; start and end, UTC; the outcome), the lines
//                                        the run wrote to the window's log, and a failure's text
//   conversao-20250301T120000.120Z.json  the same report the command line's --report writes

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "app/RunRecord.h"

namespace app {

struct ArchivedRunPaths {
    QString log;
    QString report;
};

// The folder the pairs go to.
QString runArchiveFolder();
ArchivedRunPaths archivedRunPaths(const QDateTime& started);

// The .log file's text.
QByteArray archivedLogText(const RunRecord& record, const QStringList& logLines);
// Writes both files (each whole, or not at all); throws std::runtime_error saying which could not
// be written and why.
ArchivedRunPaths archiveRun(const RunRecord& record, const QStringList& logLines);
// As the run starts: its report saying it runs and its log's header, which archiveRun replaces, so
// that a run that never ends (the program killed) still leaves its record. Throws as archiveRun.
void archiveRunStart(const RunRecord& record);

}  // namespace app
