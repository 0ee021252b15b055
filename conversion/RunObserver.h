#pragma once
// What a conversion run tells whoever watches it, and the little it asks back. The window and the
// console each implement it; the run knows nothing of either.

#include <string>

namespace conversion {

class RunObserver {
public:
    virtual ~RunObserver() = default;

    virtual void logLine(const std::string& line) = 0;           // one line of the run log, may be empty
    virtual void appendToLastLine(const std::string& text) = 0;  // completes the last line, no new line
    // Row `done` of `total` of the table being copied ("Registro: done/total" in the window).
    virtual void progress(const std::string& table, long long done, long long total) = 0;
    virtual void keepResponsive() = 0;     // let pending window events run; never waits
    virtual bool deleteBeforeCopy() = 0;   // "Apagar dados ao importar", asked afresh for every table
};

}  // namespace conversion
