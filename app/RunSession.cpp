/*
 * Frames one run around a conversion::WorkerRun. The constructor fills the record's sides and
 * delete option, begin stamps the start, and startCopy or startVerify puts the conversion on the
 * worker. deliver or watch then drain the worker's news on the face's thread, and end stamps the
 * finish and sorts the outcome into success, stop or failure. While the worker runs it writes
 * record_.result and record_.verify, and every conversion it starts looks at the one stop request
 * stop_ points to.
 */
#include "app/RunSession.h"

#include <QDateTime>
#include <utility>

#include "app/ErrorReport.h"
#include "conversion/ConversionRun.h"

namespace app {

namespace {

// How often the console's progress line catches up while it waits for the copy's news.
constexpr std::chrono::milliseconds kTickEvery(20);

}  // namespace

// ownStop_ is declared before stop_, so it already exists when stop_ takes its address. With a
// caller's request, ownStop_ stays null and stop_ borrows that one.
RunSession::RunSession(std::string source, std::string destination, bool deleteFirst,
                       conversion::StopRequest* stop)
    : ownStop_(stop ? nullptr : std::make_unique<conversion::StopRequest>()), stop_(stop ? stop : ownStop_.get()) {
    record_.source = std::move(source);
    record_.destination = std::move(destination);
    record_.deleteFirst = deleteFirst;
}

// Members go in reverse order of declaration, copy_ first, so the worker goes before the record
// and the stop request it refers to.
RunSession::~RunSession() = default;

void RunSession::begin() { record_.started = QDateTime::currentDateTimeUtc(); }

void RunSession::startCopy(DatabaseObjects& objects, const std::string& destinationDatabase,
                           const std::string& sourceDatabase, conversion::CopyOptions options) {
    // The conversion sees the session's stop request, whatever the caller had put in the options.
    options.stop = stop_;
    // The worker outlives this call, so the database names and options are copied into the lambda,
    // while objects and this are held by reference.
    copy_ = std::make_unique<conversion::WorkerRun>(
        std::vector<db::Connection*>{&objects.ConexaoPortaria, &objects.ConexaoVelmora},
        [this, &objects, destinationDatabase, sourceDatabase, options](conversion::RunObserver& relay) {
            conversion::runStoppable(*stop_, record_.result, [&] {
                conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, relay,
                                          destinationDatabase, sourceDatabase, record_.result, options);
            });
        },
        stop_, record_.deleteFirst);
}

void RunSession::startVerify(DatabaseObjects& objects, const std::string& destinationDatabase,
                             const std::string& sourceDatabase, bool afterCopy, conversion::CopyOptions options) {
    options.stop = stop_;
    verifies_ = true;
    copy_ = std::make_unique<conversion::WorkerRun>(
        std::vector<db::Connection*>{&objects.ConexaoPortaria, &objects.ConexaoVelmora},
        [this, &objects, destinationDatabase, sourceDatabase, afterCopy, options](conversion::RunObserver& relay) {
            conversion::runStoppable(*stop_, record_.result, [&] {
                // The record tells a verify once it is done: a failed one has no verdicts to tell.
                conversion::VerifyResult verified;
                if (afterCopy)
                    conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                                              relay, destinationDatabase, sourceDatabase, record_.result, options,
                                              &verified);
                else
                    conversion::verifyConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                                                 relay, destinationDatabase, sourceDatabase, verified, options);
                // Reached only when the call returned, so a thrown failure or a stop leaves
                // record_.verify as nullopt.
                record_.verify = std::move(verified);
            });
        },
        stop_, record_.deleteFirst);
}

bool RunSession::deliver(conversion::RunObserver& observer, std::chrono::milliseconds wait) {
    // With no copy started there is nothing to wait for, so the answer is true at once.
    return !copy_ || copy_->deliver(observer, wait);
}

void RunSession::watch(conversion::RunObserver& observer) {
    if (copy_) copy_->watch(observer, kTickEvery);
}

std::string RunSession::end(std::exception_ptr failure, const std::string& sourceServer,
                            const std::string& destinationServer) {
    // A failure passed in wins over the copy's own.
    if (!failure && copy_) failure = copy_->failure();
    record_.finished = QDateTime::currentDateTimeUtc();
    if (!failure) {
        record_.succeeded = true;
        return {};
    }
    std::string message;
    try {
        std::rethrow_exception(failure);
    } catch (const conversion::RunStopped& stopped) {
        record_.interrupted = true;
        record_.failure = stopped.what();
        return {};
    } catch (const std::exception& escaped) {
        message = runFailureMessage(escaped, sourceServer, destinationServer);
    } catch (...) {
        message = "Erro desconhecido";
    }
    // The record keeps the report's text built from the message, and the caller gets the plain
    // message.
    record_.failure = errorReportText(message).toStdString();
    return message;
}

}  // namespace app
