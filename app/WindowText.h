#pragma once
// Text between the window's controls and the databases: names and lines are bytes as the servers
// sent them, shown as UTF-8, and a list keeps each database's own bytes beside the text it shows.

#include <QComboBox>
#include <QString>
#include <QVariant>
#include <string>

namespace app {

inline QString fromBytes(const std::string& text) { return QString::fromStdString(text); }

// The database as the server named it, byte for byte, kept beside the text the list shows.
inline std::string selectedDatabase(const QComboBox* list) {
    if (list->currentIndex() < 0) return {};
    const QVariant bytes = list->currentData();
    return bytes.isValid() ? bytes.toByteArray().toStdString() : list->currentText().toStdString();
}

}  // namespace app
