// The console's progress line and its notices, drawn into files: the table named once, the
// server's words after the counter while a statement waits (never instead of it), and without a
// progress line at most one notice per table.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/ConsoleObserver.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File scratchFile() {
    File file(std::tmpfile());
    EXPECT_TRUE(file);
    return file;
}

std::string contentsOf(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
    return text;
}

// Each drawing of the progress line: the text between a carriage return and the end of line
// erasure, the wipes (nothing drawn) left out.
std::vector<std::string> drawings(const std::string& stream) {
    std::vector<std::string> drawn;
    for (std::size_t at = stream.find('\r'); at != std::string::npos; at = stream.find('\r', at + 1)) {
        const std::size_t end = stream.find("\x1b[K", at);
        std::string text = stream.substr(at + 1, end - at - 1);
        if (!text.empty()) drawn.push_back(text);
    }
    return drawn;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

struct TableOnceCase {
    const char* name;
    bool sharesTerminal;
    std::string drawnStart;  // how the progress line starts after the table's log line
};

void PrintTo(const TableOnceCase& c, std::ostream* out) { *out << c.name; }

class ProgressLine : public ::testing::TestWithParam<TableOnceCase> {};

TEST_P(ProgressLine, NamesTheTableOnce) {
    const TableOnceCase& c = GetParam();
    File log = scratchFile();
    File progressFile = scratchFile();
    // On a shared terminal both go to one place: here the log's file takes both.
    std::FILE* progress = c.sharesTerminal ? log.get() : progressFile.get();
    app::ConsoleObserver observer(log.get(), progress, c.sharesTerminal, false);
    observer.logLine("Tabela: pontos");
    observer.progress("pontos", 3, 3);
    const std::vector<std::string> drawn = drawings(contentsOf(progress));
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().rfind(c.drawnStart, 0), 0u) << drawn.back();
    EXPECT_EQ(count(drawn.back(), "pontos"), 1u) << drawn.back();
}

INSTANTIATE_TEST_SUITE_P(Terminals, ProgressLine,
                         ::testing::Values(TableOnceCase{"SharedWithTheLog", true, "Tabela: pontos  Registro: 3/3"},
                                           TableOnceCase{"OfItsOwn", false, "pontos - Registro: 3/3"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressLine, KeepsTheCounterWhileTheServerIsTold) {
    File log = scratchFile();
    File progress = scratchFile();  // 80 columns: the state is short enough to show whole
    app::ConsoleObserver observer(log.get(), progress.get(), false, false);
    observer.logLine("Tabela: pontos");
    observer.serverState("Destino: Updating", 2);  // before the table's first row
    observer.serverState("", 0);
    observer.progress("pontos", 1, 9);
    observer.serverState("Destino: Updating", 3);
    observer.progress("pontos", 9, 9);  // the last row always draws
    observer.serverState("Destino: Updating", 4);
    observer.serverState("", 0);

    std::vector<std::string> drawn = drawings(contentsOf(progress.get()));
    ASSERT_EQ(drawn.size(), 7u) << ::testing::PrintToString(drawn);
    // The server's state in Portuguese, its side's name kept.
    EXPECT_EQ(drawn[0], "Tabela: pontos - Destino: Atualizando (2 s)");
    EXPECT_EQ(drawn[1], "Tabela: pontos");
    drawn.erase(drawn.begin(), drawn.begin() + 2);
    for (const std::string& line : drawn) EXPECT_EQ(line.rfind("pontos - Registro: ", 0), 0u) << line;
    EXPECT_EQ(drawn[1], "pontos - Registro: 1/9 - Destino: Atualizando (3 s)");
    EXPECT_EQ(drawn[2].rfind("pontos - Registro: 9/9", 0), 0u) << drawn[2];
    for (std::size_t i = 1; i <= 3; ++i)
        EXPECT_NE(drawn[i].find(" - Destino: Atualizando ("), std::string::npos) << drawn[i];
    EXPECT_NE(drawn[3].find("(4 s)"), std::string::npos) << drawn[3];
    EXPECT_EQ(drawn[4].find("Destino"), std::string::npos) << drawn[4];
}

TEST(Notices, WithoutAProgressLineAtMostOneLinePerTable) {
    File log = scratchFile();
    File notices = scratchFile();
    app::ConsoleObserver observer(log.get(), nullptr, false, false, notices.get());
    observer.logLine("Tabela: a");
    observer.serverState("Destino: Waiting for table metadata lock", 3);
    observer.serverState("Destino: Waiting for table level lock", 4);
    observer.serverState("", 0);
    observer.serverState("Destino: Waiting for table metadata lock", 3);
    observer.appendToLastLine(" OK!");
    observer.logLine("Tabela: b");
    observer.serverState("Origem: Sending data", 5);
    observer.finish();

    EXPECT_EQ(contentsOf(notices.get()),
              "Destino: Aguardando o bloqueio de metadados da tabela (3 s)\nOrigem: Enviando dados (5 s)\n");
    EXPECT_EQ(contentsOf(log.get()), "Tabela: a OK!\nTabela: b\n");
}

}  // namespace
