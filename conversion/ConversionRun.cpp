#include "conversion/ConversionRun.h"

#include "conversion/TableCopy.h"

namespace conversion {

namespace {

// The run's number: the digits that end the source database's name (emp001 gives 001), else 0,
// written with at least three digits.
std::string runNumber(const std::string& sourceDatabase) {
    std::size_t start = sourceDatabase.size();
    while (start > 0 && sourceDatabase[start - 1] >= '0' && sourceDatabase[start - 1] <= '9') --start;
    std::string digits = sourceDatabase.substr(start);
    digits.erase(0, digits.find_first_not_of('0'));
    if (digits.empty()) digits = "0";
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return digits;
}

void pointAt(db::Connection& connection, const std::string& database) {
    connection.disconnect();
    connection.setDatabase(database);
    connection.connect();
}

}  // namespace

void btConverterClick(db::DatabaseObjects& objects, app::WindowOps& window,
                      const std::string& destinationDatabase, const std::string& sourceDatabase) {
    if (!objects.ConexaoPortaria.connected()) {
        window.plainBox("Conecte no banco de dados da Portaria!");
        return;
    }
    if (!objects.ConexaoVelmora.connected()) {
        window.plainBox("Conecte no banco de dados do Velmora!");
        return;
    }

    window.setConvertEnabled(false);
    try {
        window.appendLogLine("");
        window.appendLogLine("");
        window.appendLogLine("IMPORTANDO EMPVELM" + runNumber(sourceDatabase));
        pointAt(objects.ConexaoPortaria, destinationDatabase);
        pointAt(objects.ConexaoVelmora, sourceDatabase);
        ImportaTabelas(objects, window);
    } catch (...) {
        // a failed run leaves the window usable: the operator may fix things and convert again
        window.setConvertEnabled(true);
        throw;
    }
}

}  // namespace conversion
