#pragma once
// What a verify found, table by table: the data behind its lines, for reports.

#include <string>
#include <vector>

#include "conversion/TableComparison.h"

namespace conversion {

struct TableVerdict {
    std::string table;
    TableDifference difference;
    double seconds = 0;
};

struct VerifyResult {
    std::vector<TableVerdict> tables;  // the tables a run would copy, in the destination's order

    bool agrees() const {
        for (const TableVerdict& table : tables)
            if (!table.difference.agrees()) return false;
        return true;
    }
};

// "Tabela: T - CONFERE (N registros)" or "Tabela: T - DIFERE: F faltando, E a mais, M diferentes"
std::string verdictLine(const TableVerdict& verdict);

}  // namespace conversion
