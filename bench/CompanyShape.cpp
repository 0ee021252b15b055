/*
 * Builds the company-shaped tables as text: each ShapeTable pairs a CREATE TABLE body with the
 * SELECT expressions that generate its rows from seq and a seed-salted crc32, so the same size and
 * seed give the same rows on any server. shapeTables assembles the punch table, the movement
 * tables, the small registers and the photos, and orders them biggest first. createStatements and
 * fillStatements then turn one table into the SQL that creates it and fills it slice by slice.
 * Each expression list must keep the column order of its CREATE body, because the inserts name no
 * columns.
 */
#include "bench/CompanyShape.h"

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

// One pseudo-random number per row and seed, the same on every server.
std::string hashOf(long seed, const std::string& salt) {
    // The salt keeps tables apart: for the same seed and seq, the punch table and each movement
    // table hash different strings, so their values do not line up.
    return "crc32(concat('" + std::to_string(seed) + salt + "', seq))";
}

// Column bodies shared by every table of a kind; each select built below gives one expression per
// column, in this order, with the first column fed by seq.
const char* kPunchColumns =
    "  idponto INT AUTO_INCREMENT PRIMARY KEY,\n"
    "  matricula INT,\n"
    "  data DATE,\n"
    "  hora TIME,\n"
    "  entrada DATETIME,\n"
    "  saida DATETIME,\n"
    "  horas_extras DOUBLE,\n"
    "  valor DECIMAL(10,2),\n"
    "  controle VARCHAR(1),\n"
    "  relogio TINYINT(4),\n"
    "  observacao VARCHAR(60),\n"
    "  KEY matricula_data (matricula, data)\n";

const char* kMediumColumns =
    "  id INT AUTO_INCREMENT PRIMARY KEY,\n"
    "  matricula INT NOT NULL,\n"
    "  data DATE,\n"
    "  inicio DATETIME,\n"
    "  fim DATETIME,\n"
    "  codigo SMALLINT,\n"
    "  quantidade DECIMAL(12,2),\n"
    "  taxa DOUBLE,\n"
    "  situacao CHAR(1),\n"
    "  descricao VARCHAR(80),\n"
    "  KEY matricula_data (matricula, data)\n";

const char* kSmallColumns =
    "  codigo INT PRIMARY KEY,\n"
    "  nome VARCHAR(40),\n"
    "  descricao VARCHAR(120),\n"
    "  ativo TINYINT,\n"
    "  valor DECIMAL(10,2),\n"
    "  atualizado DATETIME\n";

const char* kPhotoColumns =
    "  matricula INT PRIMARY KEY,\n"
    "  tipo VARCHAR(10),\n"
    "  atualizado DATETIME,\n"
    "  foto LONGBLOB\n";

// Names for the first five movement tables; shapeTables names any beyond them movimentos_<n>.
const char* kMediumNames[] = {"afastamentos", "banco_horas", "escalas", "ocorrencias", "refeicoes"};

}  // namespace

std::string quotedName(const std::string& name) { return "`" + name + "`"; }

// Punch rows: matricula falls in 1000 to 1499, data advances one day per 1000 seq, every 97th row
// gets a zero saida, every 11th a NULL horas_extras and every 5th a NULL observacao, and controle
// takes '', NULL, '*' or 'M' by hash.
ShapeTable punchTable(long rows, long seed) {
    const std::string h = hashOf(seed, "p");
    return {"pontos", rows, kPunchColumns,
            "seq, 1000 + " + h +
                " % 500,\n"
                "  date('2020-01-01') + interval (seq div 1000) day,\n"
                "  sec_to_time(28800 + (" +
                h +
                " div 7) % 4200),\n"
                "  timestamp('2020-01-01 08:00:00') + interval (seq div 1000) day + interval (" +
                h +
                " % 240) minute,\n"
                "  case when seq % 97 = 0 then '0000-00-00 00:00:00'\n"
                "       else timestamp('2020-01-01 17:00:00') + interval (seq div 1000) day"
                " + interval (" +
                h +
                " % 180) minute end,\n"
                "  case when seq % 11 = 0 then null else round((" +
                h +
                " % 13) * 0.25, 2) end,\n"
                "  round((" +
                h +
                " % 100000) / 7, 2),\n"
                "  case " +
                h +
                " % 4 when 0 then '' when 1 then null when 2 then '*' else 'M' end,\n"
                "  1 + seq % 3,\n"
                "  case when seq % 5 = 0 then null else concat('Registro ', seq, ' - portaria ', " +
                h + " % 7, ' marcação manual') end"};
}

std::vector<ShapeTable> shapeTables(const ShapeSize& size) {
    std::vector<ShapeTable> tables;
    // A punchRows of zero or less leaves the punch table out; photos follow the same rule below.
    if (size.punchRows > 0) tables.push_back(punchTable(size.punchRows, size.seed));
    for (int i = 0; i < size.mediumTables; ++i) {
        // With mediumTables 7, tables 0 to 4 take the fixed names and tables 5 and 6 become
        // movimentos_6 and movimentos_7.
        const std::string name = i < 5 ? kMediumNames[i] : "movimentos_" + std::to_string(i + 1);
        const std::string h = hashOf(size.seed, "m" + std::to_string(i));
        tables.push_back({name, size.mediumRows, kMediumColumns,
                          "seq, 1000 + " + h +
                              " % 800,\n"
                              "  date('2019-01-01') + interval (seq div 300) day,\n"
                              "  timestamp('2019-01-01 07:00:00') + interval (seq div 300) day + interval (" +
                              h +
                              " % 600) minute,\n"
                              "  case when seq % 53 = 0 then null else timestamp('2019-01-01 18:00:00')"
                              " + interval (seq div 300) day end,\n"
                              "  " +
                              h +
                              " % 120,\n"
                              "  round((" +
                              h +
                              " % 1000000) / 100, 2),\n"
                              "  case when seq % 9 = 0 then null else (" +
                              h +
                              " % 1000) / 64 end,\n"
                              "  substr('ABCDE', 1 + " +
                              h +
                              " % 5, 1),\n"
                              "  concat('Lançamento ', seq, ' código ', " +
                              h + " % 120)"});
    }
    for (int i = 1; i <= size.smallTables; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "cadastro_%02d", i);
        // Each register has its own size, from the seed: from half of smallRows to one and a half.
        const long spread = std::max(1L, size.smallRows);
        const unsigned long mix =
            static_cast<unsigned long>(size.seed) * 2654435761UL + static_cast<unsigned long>(i) * 40503UL;
        // With smallRows 1000 the count is 500 plus mix modulo 1000, so 500 to 1499; spread of at
        // least 1 keeps the modulo defined when smallRows is 0, and the outer max still gives one
        // row.
        const long rows =
            std::max(1L, size.smallRows / 2 + static_cast<long>(mix % static_cast<unsigned long>(spread)));
        const std::string h = hashOf(size.seed, "s" + std::to_string(i));
        tables.push_back({name, rows, kSmallColumns,
                          "seq, concat('Item ', seq, ' de ', '" + std::string(name) +
                              "'),\n"
                              "  case when seq % 3 = 0 then null else repeat('descrição ', 1 + " +
                              h +
                              " % 11) end,\n"
                              "  " +
                              h +
                              " % 2,\n"
                              "  round((" +
                              h +
                              " % 100000) / 3, 2),\n"
                              "  timestamp('2024-01-01') + interval (" +
                              h + " % 500000) minute"});
    }
    if (size.photos > 0) {
        const std::string h = hashOf(size.seed, "f");
        // With photoBytes 200000, the 16-byte digest is repeated 12500 + 2500 + 1 = 15001 times,
        // 240016 bytes, and left keeps 200000 - 20000 + h % 40001 of them, 180000 to 220000.
        const std::string bytes = std::to_string(size.photoBytes);
        // Bytes of every value, as a photo has: within a tenth of photoBytes, from an md5 repeated.
        tables.push_back({"fotos", size.photos, kPhotoColumns,
                          "seq, 'jpeg', timestamp('2023-06-01') + interval (" + h +
                              " % 100000) minute,\n"
                              "  left(repeat(unhex(md5(concat(" +
                              h + ", seq))), " + bytes + " div 16 + " + bytes +
                              " div 80 + 1),\n"
                              "       " +
                              bytes + " - " + bytes + " div 10 + " + h + " % (" + bytes + " div 5 + 1))"});
    }
    // fotos weighs 1e9 so its blobs come first, the rest go by row count, and the stable sort
    // keeps tables of equal count, such as same-size movement tables, in the order they were
    // built.
    std::stable_sort(tables.begin(), tables.end(), [](const ShapeTable& a, const ShapeTable& b) {
        const double bytesA = a.name == "fotos" ? 1e9 : static_cast<double>(a.rows);
        const double bytesB = b.name == "fotos" ? 1e9 : static_cast<double>(b.rows);
        return bytesA > bytesB;
    });
    return tables;
}

std::vector<std::string> createStatements(const std::string& database, const ShapeTable& table,
                                          const std::string& engine) {
    // A single statement; the column body already ends in a newline before the closing
    // parenthesis.
    return {"create table " + quotedName(database) + "." + quotedName(table.name) + " (\n" + table.columns +
            ") engine=" + engine};
}

// With 1,200,000 rows the slices are 1 to 500000, 500001 to 1000000 and 1000001 to 1200000; zero
// rows give no statement.
std::vector<std::string> fillStatements(const std::string& database, const ShapeTable& table) {
    std::vector<std::string> statements;
    const long slice = 500000;
    for (long first = 1; first <= table.rows; first += slice) {
        const long last = std::min(table.rows, first + slice - 1);
        // Each slice reads the sequence table named by its bounds in the same database, so seq,
        // and the first column with it, continues across slices.
        statements.push_back("insert into " + quotedName(database) + "." + quotedName(table.name) + "\nselect " +
                             table.select + "\nfrom " + quotedName(database) + ".seq_" + std::to_string(first) +
                             "_to_" + std::to_string(last));
    }
    return statements;
}

}  // namespace bench
