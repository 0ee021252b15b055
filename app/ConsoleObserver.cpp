#include "app/ConsoleObserver.h"

#include "app/ServerStates.h"
#include "app/Terminal.h"

namespace app {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

ConsoleObserver::ConsoleObserver(std::FILE* log, std::FILE* progress, bool sharesTerminal, bool deleteFirst,
                                 std::FILE* notices)
    : log_(log),
      progress_(progress),
      sharesTerminal_(sharesTerminal && progress),
      deleteFirst_(deleteFirst),
      notices_(notices) {}

void ConsoleObserver::write(const std::string& text) {
    wipeProgress();
    std::fwrite(text.data(), 1, text.size(), log_);
    std::fflush(log_);
    if (sharesTerminal_) {
        openLine_ += text;
        const std::size_t lineBreak = openLine_.rfind('\n');
        if (lineBreak != std::string::npos) openLine_.erase(0, lineBreak + 1);
    }
}

void ConsoleObserver::closeLine() {
    if (!lineOpen_) return;
    write("\n");
    lineOpen_ = false;
    openLine_.clear();
}

void ConsoleObserver::logLine(const std::string& line) {
    closeLine();
    toldThisLine_ = false;
    // A counter belongs to its table; until the table's first one, a wait is told after the log
    // line, which a progress line of its own shows then (on a shared terminal it is there already).
    counterText_ = sharesTerminal_ ? std::string() : line;
    write(line);
    lineOpen_ = true;
}

void ConsoleObserver::appendToLastLine(const std::string& text) {
    write(text);
    lineOpen_ = true;
    closeLine();
}

void ConsoleObserver::finish() {
    closeLine();
    wipeProgress();
}

void ConsoleObserver::progress(const std::string& table, long long done, long long total) {
    if (!progress_) return;
    const Clock::time_point now = Clock::now();
    if (table != progressTable_ || done < firstDone_) {
        progressTable_ = table;
        firstDone_ = done;
        firstAt_ = now;
    } else if (done != total && now - lastDrawn_ < kRedrawInterval) {
        return;  // the last row of a table always shows
    }
    lastDrawn_ = now;

    // On a shared terminal the open log line ("Tabela: T") names the table already.
    std::string text = (sharesTerminal_ ? std::string() : table + " - ") + "Registro: " + std::to_string(done) + "/" +
                       std::to_string(total);
    const double seconds = std::chrono::duration<double>(now - firstAt_).count();
    if (done > firstDone_ && seconds > 0)
        text += " - " + std::to_string(static_cast<long long>((done - firstDone_) / seconds)) + " registros/s";
    counterText_ = text;
    // The server's words, while a statement waits, stay after the counter instead of taking turns with it.
    drawProgress(step_.line(text));
}

void ConsoleObserver::inWork(const conversion::WorkInProgress& work) {
    if (!progress_) return;
    counterText_ = conversion::workInProgressText(work);
    drawProgress(step_.line(counterText_));
}

void ConsoleObserver::tick() {
    if (!progress_) return;
    if (const auto text = step_.tick(Clock::now())) drawProgress(*text);
}

void ConsoleObserver::stepStarted(const std::string& text) {
    if (progress_) step_.start(text, "", Clock::now());
}

void ConsoleObserver::stepEnded() {
    // The step's text goes (the server's words stay while they last); the next counter draws the
    // line again.
    if (!progress_) return;
    if (const auto text = step_.end()) {
        if (text->empty()) wipeProgress();
        else drawProgress(*text);
    }
}

void ConsoleObserver::serverState(const std::string& said, long long seconds) {
    const std::string state = sideStateInPortuguese(said);
    if (progress_) {
        if (const auto text = step_.server(state, seconds, counterText_)) {
            if (text->empty()) wipeProgress();
            else drawProgress(*text);
        }
        return;
    }
    // One line per table at most: a wait that changes its state or comes again is not told twice.
    if (state.empty() || !notices_ || toldThisLine_) return;
    toldThisLine_ = true;
    const std::string line = state + " (" + std::to_string(seconds) + " s)\n";
    std::fwrite(line.data(), 1, line.size(), notices_);
    std::fflush(notices_);
}

void ConsoleObserver::drawProgress(std::string text) {
    // The line must not wrap, or the carriage return would redraw only its last part.
    const std::string before = sharesTerminal_ ? openLine_ + "  " : std::string();
    const std::size_t room = terminalColumns(progress_) - 1;
    if (before.size() >= room) return;
    if (before.size() + text.size() > room) {
        std::size_t cut = room - before.size();
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters
        text.resize(cut);
    }
    const std::string line = "\r" + before + text + "\x1b[K";
    std::fwrite(line.data(), 1, line.size(), progress_);
    std::fflush(progress_);
    progressShown_ = true;
}

void ConsoleObserver::wipeProgress() {
    if (!progressShown_) return;
    progressShown_ = false;
    // On a shared terminal the open log line is put back as it was, the cursor at its end.
    const std::string wipe = "\r" + (sharesTerminal_ ? openLine_ : std::string()) + "\x1b[K";
    std::fwrite(wipe.data(), 1, wipe.size(), progress_);
    std::fflush(progress_);
}

std::FILE* progressStream() { return errorIsTerminal() ? stderr : nullptr; }

}  // namespace app
