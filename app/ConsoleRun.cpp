#include "app/ConsoleRun.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>

#include "app/CommandLine.h"
#include "app/ConsoleObserver.h"
#include "app/ErrorReport.h"
#include "app/JsonReport.h"
#include "app/Passwords.h"
#include "app/SystemLocale.h"
#include "conversion/ConversionRun.h"
#include "conversion/Plan.h"
#include "conversion/WorkerRun.h"
#include "panels/ServerPanel.h"

namespace app {

namespace {

constexpr const char* kCompletion = "Fim da conversão! Obrigado por usar o Velmora!";

void writeLine(std::FILE* stream, const std::string& line) {
    std::fputs(line.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// The panel's Connect for one side, then the choice of its database from the panel's list: a
// company database that the server has.
void connectSide(db::Connection& connection, db::Query& listQuery, const ServerAddress& address,
                 const std::string& password) {
    const std::vector<std::string> databases =
        panels::connectServerPanel(connection, listQuery, {address.host, address.user, password, address.port});
    if (std::find(databases.begin(), databases.end(), address.database) == databases.end())
        throw std::runtime_error("Banco de dados de empresa '" + address.database + "' não encontrado em " +
                                 serverText(address));
}

void printPlan(db::DatabaseObjects& objects, const ConsoleOptions& options) {
    const std::vector<conversion::TablePlan> plan =
        conversion::planConversion(objects, options.destination.database, options.source.database);
    writeLine(stdout, "origem: " + addressText(options.source));
    writeLine(stdout, "destino: " + addressText(options.destination));
    for (const std::string& line : conversion::planLines(plan, options.deleteFirst)) writeLine(stdout, line);
}

int usageFailure(const std::string& what) {
    std::fprintf(stderr, "conversor: %s\n\n%s", what.c_str(), usageText());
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

    RunRecord record;
    record.source = addressText(options.source);
    record.destination = addressText(options.destination);
    record.deleteFirst = options.deleteFirst;

    std::optional<ReportFile> report;
    try {
        if (!options.reportFile.empty()) report.emplace(options.reportFile).open();
    } catch (const std::exception& failure) {
        writeLine(stderr, errorReportText(failure.what()).toStdString());
        return 1;
    }

    const std::string sourcePassword =
        consolePassword("CONVERSOR_SOURCE_PASSWORD", "Senha de " + serverText(options.source) + " (origem): ");
    const std::string destinationPassword = consolePassword(
        "CONVERSOR_DESTINATION_PASSWORD", "Senha de " + serverText(options.destination) + " (destino): ");

    db::DatabaseObjects objects;
    objects.regional = regionalSettingsOf(QLocale::system());
    ConsoleObserver observer(stdout, progressStream(), outputSharesTerminal(), options.deleteFirst, stderr);

    record.started = QDateTime::currentDateTimeUtc();
    try {
        // The destination first, as the run tests and points them.
        connectSide(objects.ConexaoPortaria, objects.qySQL, options.destination, destinationPassword);
        connectSide(objects.ConexaoVelmora, objects.tbParadox, options.source, sourcePassword);
        if (options.plan) printPlan(objects, options);
        else
            conversion::runOnWorker(observer, [&](conversion::RunObserver& relay) {
                conversion::runConversion(objects, relay, options.destination.database, options.source.database,
                                          record.result);
            });
        record.succeeded = true;
    } catch (const std::exception& failure) {
        record.failure = errorReportText(failure.what()).toStdString();
    } catch (...) {
        record.failure = errorReportText("Erro desconhecido").toStdString();
    }
    record.finished = QDateTime::currentDateTimeUtc();
    observer.finish();

    int status = record.succeeded ? 0 : 1;
    if (record.succeeded && !options.plan) {
        observer.logLine(kCompletion);
        observer.finish();
    }
    if (!record.succeeded) writeLine(stderr, record.failure);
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

}  // namespace app
