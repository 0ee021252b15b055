#include "app/ConsoleRun.h"

#include <QLocale>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "app/CommandLine.h"
#include "app/ConsoleObserver.h"
#include "app/Terminal.h"
#include "app/ConsoleSide.h"
#include "app/DatabaseObjects.h"
#include "app/ErrorReport.h"
#include "app/JsonReport.h"
#include "app/Passwords.h"
#include "app/RunSession.h"
#include "app/StopSignals.h"
#include "app/SystemLocale.h"
#include "app/VerifySummary.h"
#include "conversion/BranchRecovery.h"
#include "conversion/LaneCount.h"
#include "conversion/Plan.h"
#include "conversion/SplitTable.h"
#include "db/Error.h"
#include "panels/ServerPanel.h"
#include "values/Text.h"

namespace app {

namespace {

constexpr const char* kCompletion = "Fim da conversão! Obrigado por usar o Velmora!";

void writeLine(std::FILE* stream, const std::string& line) {
    std::fputs(line.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// A password asked on the terminal after a refused login; nothing when there is none to ask on.
using AskOnRefusal = std::function<std::optional<std::string>()>;

// The panel's Connect for one side, then the choice of its database from the panel's list: a
// company database that the server has. A login refused for its password is tried once more with
// the one askOnRefusal gives, when it is set and gives one. A failure names the side and its server.
void connectSide(db::Connection& connection, db::Query& listQuery, const ConsoleSide& side, const std::string& password,
                 const std::string& sideName, const AskOnRefusal& askOnRefusal) {
    const ServerAddress& address = side.address;
    auto login = [&](const std::string& withPassword) {
        return panels::connectServerPanel(
            connection, listQuery,
            {address.host, address.user, withPassword, address.port.empty() ? "0" : address.port,
             address.options.socket.value_or(""), side.tls});
    };
    std::vector<std::string> databases;
    try {
        try {
            databases = login(password);
        } catch (const panels::ConnectFailure& refused) {
            if (refused.number() != db::kAccessDenied || !askOnRefusal) throw;
            const std::optional<std::string> typed = askOnRefusal();
            if (!typed) throw;
            databases = login(*typed);
        }
    } catch (const std::exception& failure) {
        throw std::runtime_error(sideMessage(sideName, address, failure.what()));
    }
    if (std::find(databases.begin(), databases.end(), address.database) == databases.end())
        throw std::runtime_error(
            sideMessage(sideName, address, "Banco de dados de empresa '" + address.database + "' não encontrado"));
}

// The command line's, else the fewer of the sides' option files', else none: the run chooses.
unsigned jobsOf(const ConsoleOptions& options, const ConsoleSide& source, const ConsoleSide& destination) {
    if (options.jobs) return *options.jobs;
    std::optional<unsigned> jobs;
    for (const ConsoleSide* side : {&source, &destination})
        if (side->jobs) jobs = std::min(jobs.value_or(*side->jobs), *side->jobs);
    return jobs.value_or(0);
}

void printPlan(DatabaseObjects& objects, const ConsoleSide& source, const ConsoleSide& destination,
               const ConsoleOptions& options, bool lockSourceTables) {
    const std::vector<conversion::TablePlan> plan =
        conversion::planConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                                   options.destination.database, options.source.database);
    writeLine(stdout, values::printable("origem: " + addressText(source.address)));
    writeLine(stdout, values::printable("destino: " + addressText(destination.address)));
    writeLine(stdout, "criptografia da origem: " + db::encryptionText(objects.ConexaoVelmora.encryption()));
    writeLine(stdout, "criptografia do destino: " + db::encryptionText(objects.ConexaoPortaria.encryption()));
    // What a killed run left, as a run would end it; nothing is ended here.
    for (const std::string& line : conversion::recoverBranches(objects.ConexaoPortaria, true).lines)
        writeLine(stdout, values::printable(line));
    const auto cluster = conversion::clusterOf(objects.ConexaoPortaria);
    if (cluster)
        for (const std::string& line : conversion::clusterPlanLines(*cluster, plan))
            writeLine(stdout, values::printable(line));
    // The lanes as the run would choose them, for the tables it would judge by their source; then
    // the snapshot over every lane's reader and stream.
    long long tables = 0;
    for (const conversion::TablePlan& table : plan)
        if (table.outcome == conversion::TableOutcome::Copied || table.outcome == conversion::TableOutcome::NotFound)
            ++tables;
    const conversion::LaneChoice lanes = conversion::chooseLanes(conversion::laneFacts(
        objects.ConexaoVelmora, objects.ConexaoPortaria, jobsOf(options, source, destination), tables, cluster));
    writeLine(stdout, conversion::lanesLine(lanes));
    const long long splitAbove = options.splitAbove.value_or(conversion::CopyOptions{}.splitAboveRows);
    for (const std::string& line : conversion::splitPlanLines(objects.ConexaoVelmora, objects.ConexaoPortaria, plan,
                                                              lanes.lanes, splitAbove, cluster.has_value()))
        writeLine(stdout, values::printable(line));
    for (const std::string& line : conversion::snapshotPlanLines(conversion::planSnapshot(
             objects.ConexaoVelmora, plan, lockSourceTables, 2 * static_cast<int>(lanes.lanes))))
        writeLine(stdout, values::printable(line));
    // Names come from the databases: none may break a line.
    for (const std::string& line : conversion::planLines(plan, options.deleteFirst))
        writeLine(stdout, values::printable(line));
}

// The command line's, else the shorter of the sides' option files', else a minute.
std::chrono::milliseconds netTimeoutOf(const ConsoleOptions& options, const ConsoleSide& source,
                                       const ConsoleSide& destination) {
    std::optional<unsigned> seconds = options.netTimeout;
    for (const ConsoleSide* side : {&source, &destination})
        if (!options.netTimeout && side->netTimeout) seconds = std::min(seconds.value_or(*side->netTimeout), *side->netTimeout);
    return seconds ? std::chrono::seconds(*seconds) : conversion::WatchTiming{}.silence;
}

// One line that says what is wrong, and where to read on: the whole usage would bury it.
int usageFailure(const std::string& what) {
    std::fprintf(stderr, "conversor: %s\n%s\n", what.c_str(), kUseHelp);
    return 2;
}

}  // namespace

int runConsole(const std::vector<std::string>& arguments) {
    ConsoleOptions options;
    try {
        options = parseCommandLine(arguments);
    } catch (const UsageError& failure) {
        return usageFailure(failure.what());
    }
    if (options.help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    if (options.version) {
        writeLine(stdout, std::string("conversor ") + CONVERSOR_VERSION);
        return 0;
    }

    if (options.printDefaults) {
        std::vector<std::string> ignored;
        try {
            const std::string text = printDefaultsText(
                db::readClientOptions(options.optionFiles, db::optionGroupsFor("source"), &ignored),
                db::readClientOptions(options.optionFiles, db::optionGroupsFor("destination")));
            for (const std::string& file : ignored) writeLine(stderr, db::ignoredFileWarning(file));
            std::fputs(text.c_str(), stdout);
        } catch (const std::exception& failure) {
            return usageFailure(failure.what());
        }
        return 0;
    }

    if (passwordOnCommandLine(options))
        writeLine(stderr, "Aviso: uma senha na linha de comando pode ser vista por outros usuários desta máquina.");

    ConsoleSide source, destination;
    std::vector<std::string> ignoredFiles;
    try {
        source = resolveConsoleSide(
            options.source, db::withEnvironment(db::readClientOptions(options.optionFiles,
                                                                      db::optionGroupsFor("source"), &ignoredFiles)));
        destination = resolveConsoleSide(
            options.destination,
            db::withEnvironment(db::readClientOptions(options.optionFiles, db::optionGroupsFor("destination"))));
    } catch (const std::exception& failure) {  // a usage error, or an option file that cannot be used
        return usageFailure(failure.what());
    }
    // Both sides read the same files: each one passed over is told once.
    for (const std::string& file : ignoredFiles) writeLine(stderr, db::ignoredFileWarning(file));

    std::optional<ReportFile> report;
    try {
        if (!options.reportFile.empty()) report.emplace(options.reportFile).open();
    } catch (const ReportPathRefused& refused) {
        return usageFailure(refused.what());
    } catch (const std::exception& failure) {
        writeLine(stderr, errorReportText(failure.what()).toStdString());
        return 1;
    }

    // A password in the address wins: it is the one this command names.
    const PasswordPlan sourcePlan =
        passwordPlan(source.address.password, source.address.askPassword, "CONVERSOR_SOURCE_PASSWORD",
                     source.filePassword, source.fileAsksPassword);
    const PasswordPlan destinationPlan =
        passwordPlan(destination.address.password, destination.address.askPassword, "CONVERSOR_DESTINATION_PASSWORD",
                     destination.filePassword, destination.fileAsksPassword);
    TypedPasswords typedPasswords;
    auto ask = [&typedPasswords](const ConsoleSide& side, const char* which) {
        return typedPasswords.ask(serverText(side.address), which);
    };
    // Asked for: before anything connects, as the MySQL clients' -p.
    std::string sourcePassword = sourcePlan.known.value_or("");
    std::string destinationPassword = destinationPlan.known.value_or("");
    for (auto [plan, side, password, which] :
         {std::tuple{&sourcePlan, &source, &sourcePassword, "origem"},
          std::tuple{&destinationPlan, &destination, &destinationPassword, "destino"}}) {
        if (!plan->ask) continue;
        const std::optional<std::string> typed = ask(*side, which);
        if (!typed)
            return usageFailure("a senha de " + serverText(side->address) + " (" + which +
                                ") é pedida no terminal, mas a entrada não é um terminal");
        *password = *typed;
    }
    // Without one, a login the server refuses is asked for on the terminal, when there is one.
    const AskOnRefusal askSource = sourcePlan.none() ? AskOnRefusal([&] { return ask(source, "origem"); }) : nullptr;
    const AskOnRefusal askDestination =
        destinationPlan.none() ? AskOnRefusal([&] { return ask(destination, "destino"); }) : nullptr;

    DatabaseObjects objects;
    objects.regional = regionalSettingsOf(QLocale::system());
    ConsoleObserver observer(stdout, progressStream(), outputSharesTerminal(), options.deleteFirst, stderr);

    StopSignals stopSignals;
    RunSession session(addressText(source.address), addressText(destination.address), options.deleteFirst,
                       &stopSignals.stop());
    RunRecord& record = session.record();
    session.begin();
    // From here the report says the run is going: a kill leaves that, not the run before's outcome.
    try {
        if (report) report->writeStarted(record);
    } catch (const std::exception& failure) {
        writeLine(stderr, errorReportText(failure.what()).toStdString());
        return 1;
    }
    std::exception_ptr runFailure;
    try {
        // The destination first, as the run tests and points them.
        connectSide(objects.ConexaoPortaria, objects.qySQL, destination, destinationPassword, "Destino",
                    askDestination);
        record.destinationTls = objects.ConexaoPortaria.encryption();
        connectSide(objects.ConexaoVelmora, objects.tbParadox, source, sourcePassword, "Origem", askSource);
        record.sourceTls = objects.ConexaoVelmora.encryption();
        // The source's own: the command line's, else its option files'.
        const bool lockSourceTables = options.lockSourceTables || source.lockSourceTables;
        if (options.plan)
            printPlan(objects, source, destination, options, lockSourceTables);
        else {
            conversion::CopyOptions copy;
            copy.watch.silence = netTimeoutOf(options, source, destination);
            copy.lockSourceTables = lockSourceTables;
            copy.jobs = jobsOf(options, source, destination);
            if (options.splitAbove) copy.splitAboveRows = *options.splitAbove;
            stopSignals.runStarted();
            if (options.verify || options.verifyAfter)
                session.startVerify(objects, options.destination.database, options.source.database, options.verifyAfter,
                                    copy);
            else
                session.startCopy(objects, options.destination.database, options.source.database, copy);
            session.watch(observer);
        }
    } catch (...) {
        runFailure = std::current_exception();
    }
    session.end(runFailure, serverText(source.address), serverText(destination.address));
    observer.finish();

    int status = record.succeeded ? 0 : 1;
    if (record.interrupted && stopSignals.exitStatus() != 0) status = stopSignals.exitStatus();
    if (record.succeeded && record.verify) {
        observer.logLine(verifySummary(*record.verify));
        if (!record.verify->agrees()) status = 3;
    }
    if (record.succeeded && !options.plan && !options.verify) observer.logLine(kCompletion);
    if (record.succeeded && !options.plan) observer.finish();
    if (!record.succeeded) writeLine(stderr, values::printable(record.failure));
    if (report) {
        try {
            report->write(record);
        } catch (const std::exception& failure) {
            writeLine(stderr, errorReportText(failure.what()).toStdString());
            status = 1;
        }
    }
    return status;
}

std::optional<int> refuseWindowWithoutDisplay() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return std::nullopt;
    }
    std::fputs("conversor: não há tela para abrir a janela (DISPLAY, WAYLAND_DISPLAY e QT_QPA_PLATFORM\n"
               "vazias). Para converter sem janela, veja: conversor --help\n",
               stderr);
    return 2;
}

}  // namespace app
