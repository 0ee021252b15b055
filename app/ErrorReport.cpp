#include "app/ErrorReport.h"

#include "db/Error.h"

namespace app {

QString errorReportText(const std::string& message) {
    QString text = QString::fromStdString(message);
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        text += QLatin1Char('.');
    return text;
}

std::string runFailureMessage(const std::exception& failure, const std::string& sourceServer,
                              const std::string& destinationServer) {
    const auto* server = dynamic_cast<const db::SqlError*>(&failure);
    if (!server) return failure.what();
    switch (server->side()) {
    case db::LinkSide::Source: return "Origem " + sourceServer + ": " + failure.what();
    case db::LinkSide::Destination: return "Destino " + destinationServer + ": " + failure.what();
    case db::LinkSide::Unnamed: break;
    }
    return failure.what();
}

}  // namespace app
