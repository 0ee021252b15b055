#pragma once
// What a run would do, worked out by reading only: the destination's tables in the order the run
// walks them, whether each would be copied (and from how many source rows), and how each of its
// columns would get its value. Nothing is written and no session setting is changed.

#include <string>
#include <vector>

#include "conversion/ClusterDestination.h"
#include "conversion/SnapshotDescription.h"
#include "conversion/TablePlan.h"
#include "db/Connection.h"
#include "values/RegionalSettings.h"

namespace conversion {

// Points both connections at the databases as a run does (destination first), then asks the
// run's planner for every table, with its rows counted; the source's fields are read with
// `regional`.
std::vector<TablePlan> planConversion(db::Connection& destination, db::Connection& source,
                                      const values::RegionalSettings& regional,
                                      const std::string& destinationDatabase, const std::string& sourceDatabase);

// The plan as text, one line per table and one indented line per column of a copied table:
//   funcionarios: copiada, 3 registros da origem
//     nome varchar(40): texto
//     ramal varchar(5): texto, ausente na origem (valor padrão em todos os registros)
//   visitantes: não encontrada na origem
//   turnos: ignorada
//   resumo: visão, ignorada
//   numeros: sequência, ignorada
// and, under a copied table's columns, its triggers (see triggerPlanLine).
// deleteFirst adds ", apagada antes" to each copied table.
std::vector<std::string> planLines(const std::vector<TablePlan>& plan, bool deleteFirst);

// The source's snapshot a run of `plan` would take (SourceSnapshot.h), worked out by reading only;
// its lines (snapshotPlanLines) come before the tables' lines.
// links: the source's links that would read rows (each lane's reader and stream).
SnapshotDescription planSnapshot(db::Connection& source, const std::vector<TablePlan>& plan, bool lockSourceTables,
                                 int links = 2);

// For a cluster destination, what it means for the run, to come before the tables' lines:
//   Destino: nó node1 de um cluster Galera de 3 nós (Primary, Synced)
//   Aviso: Tabela avisos (MyISAM) não é replicada pelo cluster: os registros ficam só em node1
std::vector<std::string> clusterPlanLines(const ClusterNode& cluster, const std::vector<TablePlan>& plan);

}  // namespace conversion
