#pragma once
// What a run would do, worked out by reading only: the destination's tables in the order the run
// walks them, whether each would be copied (and from how many source rows), and how each of its
// columns would get its value. Nothing is written and no session setting is changed.

#include <string>
#include <vector>

#include "conversion/ClusterDestination.h"
#include "conversion/ColumnRules.h"
#include "conversion/RunResult.h"
#include "db/DatabaseObjects.h"

namespace conversion {

struct ColumnPlan {
    std::string name;
    std::string typeText;
    bool takesPart = true;   // false: "idponto", which the destination gives
    DestinationKind kind = DestinationKind::Text;
    bool numberText = false;  // a number column of the text kind (takesNumberText)
    ServerDateForm dateForm = ServerDateForm::None;  // a temporal column fed from a date or time
    bool controle = false;    // "controle" of "pontos": the controle rule follows the column's own
    bool inSource = true;     // false: the source table lacks it, so every row gets the fallback
};

struct TablePlan {
    std::string table;
    TableOutcome outcome = TableOutcome::NotFound;  // Copied, NotFound or Skipped
    long long sourceRows = 0;                       // Copied only
    std::string engine;                             // the destination table's engine
    std::vector<ColumnPlan> columns;                // Copied only, in the destination's order
};

// Points both connections at the databases as a run does (destination first), then reads. The
// source table is judged the way the run judges it: one that cannot be opened is not found.
std::vector<TablePlan> planConversion(db::DatabaseObjects& objects, const std::string& destinationDatabase,
                                      const std::string& sourceDatabase);

// The plan as text, one line per table and one indented line per column of a copied table:
//   funcionarios: copiada, 3 registros da origem
//     nome varchar(40): texto
//     ramal varchar(5): texto, ausente na origem (valor padrão em todos os registros)
//   visitantes: não encontrada na origem
//   turnos: ignorada
// deleteFirst adds ", apagada antes" to each copied table.
std::vector<std::string> planLines(const std::vector<TablePlan>& plan, bool deleteFirst);

// For a cluster destination, what it means for the run, to come before the tables' lines:
//   Destino: nó node1 de um cluster Galera de 3 nós (Primary, Synced)
//   Aviso: Tabela avisos (MyISAM) não é replicada pelo cluster: os registros ficam só em node1
std::vector<std::string> clusterPlanLines(const ClusterNode& cluster, const std::vector<TablePlan>& plan);

}  // namespace conversion
