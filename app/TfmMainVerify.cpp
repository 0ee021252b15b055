// The verify from the window: an entry of the log's context menu. The window's layout stays as it
// is; after a run the program closes, so a verify is asked before a run or instead of one (a
// destination converted earlier). It goes as a run goes (the same worker, log, status line and
// stop on closing) and ends with a box that says what it found.

#include <QAction>
#include <QMenu>

#include "app/Application.h"
#include "app/SystemLocale.h"
#include "app/TfmMain.h"
#include "app/VerifySummary.h"

namespace app {

bool TfmMain::verifyAllowed() const {
    // While a login or a run has a link, whether it is connected is not the window's to ask.
    return !runInProgress() && !connectInProgress() && objects_.ConexaoPortaria.connected() &&
           objects_.ConexaoVelmora.connected();
}

void TfmMain::showLogMenu(const QPoint& position) {
    QMenu* menu = Memo1->createStandardContextMenu(position);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    QAction* verify = menu->addAction(QStringLiteral("Conferir com a origem"));
    verify->setObjectName(QStringLiteral("Conferir"));
    verify->setEnabled(verifyAllowed());
    connect(verify, &QAction::triggered, this, [this] { runHandler([this] { ConferirClick(); }); });
    menu->popup(Memo1->viewport()->mapToGlobal(position));
}

void TfmMain::ConferirClick() { startRun(true); }

void TfmMain::endVerify(const conversion::VerifyResult& verify) {
    // The window stays for what comes next (a run, another verify), with the system's settings of now.
    objects_.regional = systemRegionalSettings();
    infoBox(verifySummary(verify));
    if (closeAfterRun_) closeWindow();
}

}  // namespace app
