#include "app/ErrorReport.h"

namespace app {

QString errorReportText(const std::string& message) {
    QString text = QString::fromStdString(message);
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        text += QLatin1Char('.');
    return text;
}

}  // namespace app
