/*
 * Turns a failure into the text the operator reads. runFailureMessage recovers the failing side
 * from the exception's dynamic type and names that side's server before the message.
 * errorReportText closes the message with a full stop.
 */
#include "app/ErrorReport.h"

#include "db/Error.h"
#include "db/SideFailure.h"

namespace app {

QString errorReportText(const std::string& message) {
    QString text = QString::fromStdString(message);
    // Comparing unsigned bytes means "Tabela" gains a dot, but "fim." or "(3306)" does not, since
    // ')' sorts below '.'. Any UTF-8 byte of an accented letter sorts above it.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        text += QLatin1Char('.');
    return text;
}

std::string runFailureMessage(const std::exception& failure, const std::string& sourceServer,
                              const std::string& destinationServer) {
    db::LinkSide side = db::LinkSide::Unnamed;
    if (const auto* server = dynamic_cast<const db::SqlError*>(&failure))
        side = server->side();
    else if (const auto* own = dynamic_cast<const db::SideFailure*>(&failure))
        side = own->side();
    switch (side) {
    case db::LinkSide::Source: return "Origem " + sourceServer + ": " + failure.what();
    case db::LinkSide::Destination: return "Destino " + destinationServer + ": " + failure.what();
    case db::LinkSide::Unnamed: break;
    }
    return failure.what();
}

}  // namespace app
