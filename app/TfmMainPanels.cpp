// The panels' Conectar: the login on a worker, the list of databases it brings.

#include "app/TfmMain.h"

#include <exception>
#include <vector>

#include "app/MessageBoxes.h"
#include "app/ServerAddress.h"
#include "app/WindowText.h"
#include "panels/ServerPanel.h"

namespace app {

namespace {

// Whether two host names as typed name one machine: the same text, or this machine's loopback
// under either of its names.
bool sameHost(const std::string& one, const std::string& other) {
    const auto loopback = [](const std::string& host) {
        return host.empty() || host == "localhost" || host == "127.0.0.1" || host == "::1";
    };
    return one == other || (loopback(one) && loopback(other));
}

std::string failureMessage(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& escaped) {
        return escaped.what();
    } catch (...) {
        return "Erro desconhecido";
    }
}

// Under the design's text of a refused login: the server the panel tried, "user@host:port", so
// that the operator sees which panel's fields to look at.
std::string panelServer(const panels::ServerFields& fields) {
    ServerAddress address{fields.user, fields.host, fields.port, {}, {}, {}};
    if (!fields.socket.empty()) address.options.socket = fields.socket;
    return "Servidor: " + serverText(address);
}

}  // namespace

void TfmMain::Button1Click() {
    connectPanel(0, Edit2, Edit3, Edit4, Edit6, ComboBox1, Button1, objects_.ConexaoVelmora, objects_.tbParadox,
                 "source");
}

void TfmMain::Button2Click() {
    connectPanel(1, Edit1, Edit5, Edit7, Edit8, ComboBox2, Button2, objects_.ConexaoPortaria, objects_.qySQL,
                 "destination");
}

void TfmMain::connectPanel(int panel, QLineEdit* host, QLineEdit* user, QLineEdit* password, QLineEdit* port,
                           QComboBox* databases, QPushButton* button, db::Connection& connection,
                           db::Query& listQuery, const std::string& side) {
    // The run works on these connections; pulling one from under it would spoil the copy.
    if (runInProgress() || connects_[panel].thread) return;
    // The option files the MySQL tools read give a stored password and the TLS settings.
    const panels::ServerFields typed{host->text().toStdString(), user->text().toStdString(),
                                     password->text().toStdString(), port->text().toStdString()};
    panels::ServerFields fields;
    try {
        fields = panels::withOptionFiles(typed, side);
    } catch (const panels::ConnectFailure& failure) {
        plainBox(panels::connectFailureText(failure.what()), panelServer(typed));
        return;
    }
    // The login may wait for the server up to its timeout: the window goes on painting meanwhile,
    // and the connection is the worker's until it ends.
    PanelConnect& work = connects_[panel];
    work.names.clear();
    work.refusal.clear();
    work.server = panelServer(fields);
    // The panel's link is the worker's until the login ends.
    work.loan = std::make_unique<db::LinkLoan>(std::vector<db::Connection*>{&connection});
    // Any other failure comes back with the worker's end, for the general error report.
    work.thread = std::make_unique<WindowWorker>(
        this,
        [&work, &connection, &listQuery, fields] {
            const db::LinkLoan::Hold hold = work.loan->borrow();
            try {
                work.names = panels::connectServerPanel(connection, listQuery, fields);
            } catch (const panels::ConnectFailure& failure) {
                work.refusal = panels::connectFailureText(failure.what());
            }
        },
        [this, panel, databases, button](std::exception_ptr failure) {
            endConnect(panel, databases, button, std::move(failure));
        });
    button->setEnabled(false);
}

void TfmMain::endConnect(int panel, QComboBox* databases, QPushButton* button, std::exception_ptr failure) {
    PanelConnect& work = connects_[panel];
    // Over and joined: the worker goes once its own call has returned.
    work.thread.release()->deleteLater();
    work.loan.reset();
    button->setEnabled(true);
    if (failure) {
        reportFailure(failureMessage(failure));
    } else if (!work.refusal.empty()) {
        // the list keeps what it held: only a successful listing replaces it
        plainBox(work.refusal, work.server);
    } else {
        databases->clear();
        for (const std::string& name : work.names)
            databases->addItem(fromBytes(name), QByteArray::fromStdString(name));
        databases->setCurrentIndex(databases->count() > 0 ? 0 : -1);
        preselectSource();
    }
    emit connectEnded();
}

void TfmMain::preselectSource() {
    const db::Connection& source = objects_.ConexaoVelmora;
    const db::Connection& destination = objects_.ConexaoPortaria;
    if (!source.connected() || !destination.connected() || !sameHost(source.hostName(), destination.hostName()) ||
        source.port() != destination.port())
        return;
    // One server: copying a database onto itself is never what is meant.
    const std::string chosen = selectedDatabase(ComboBox2);
    if (chosen.empty() || selectedDatabase(ComboBox1) != chosen) return;
    for (int i = 0; i < ComboBox1->count(); ++i) {
        if (ComboBox1->itemData(i).toByteArray().toStdString() != chosen) {
            ComboBox1->setCurrentIndex(i);
            return;
        }
    }
}

}  // namespace app
