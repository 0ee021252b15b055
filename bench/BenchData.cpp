/*
 * Builds the benchmark's databases through one connection opened by Admin. seedSource creates the
 * source tables and fills each one from the server's seq_1_to_N table, and measureSource reads
 * back rows and byte sizes. makeDestination, emptyDestination and fillDestination prepare
 * destination tables, which add an auto-increment idponto key ahead of the same columns. Options
 * choose the tables, the row count, a wider observacao and an extra LONGBLOB foto.
 */
#include "bench/BenchData.h"

namespace bench {

namespace {

// The columns of the gatehouse punches table, in both databases alike; the destination adds idponto.
// --wide makes observacao VARCHAR(200).
const char* kColumns =
    "  matricula INT,\n"
    "  data DATE,\n"
    "  hora TIME,\n"
    "  entrada DATETIME,\n"
    "  saida DATETIME,\n"
    "  horas_extras DOUBLE,\n"
    "  valor DECIMAL(10,2),\n"
    "  controle VARCHAR(1),\n"
    "  relogio TINYINT(4),\n"
    "  observacao VARCHAR(60)\n";
// Same order as kColumns, and used as both the insert and the select column list.
const char* kColumnNames =
    "matricula, data, hora, entrada, saida, horas_extras, valor, controle, relogio, observacao";

std::string columnsFor(const Options& options) {
    std::string columns = kColumns;
    // observacao is the only VARCHAR(60); 11 is the length of that text.
    if (options.wide) columns.replace(columns.find("VARCHAR(60)"), 11, "VARCHAR(200)");
    // The last newline ends observacao's line, so replacing it appends a comma and the foto
    // column, keeping the list well formed.
    if (options.valueBytes > 0) columns.replace(columns.rfind('\n'), 1, ",\n  foto LONGBLOB\n");
    return columns;
}

std::string columnNames(const Options& options) {
    return std::string(kColumnNames) + (options.valueBytes > 0 ? ", foto" : "");
}

// --value-bytes: B to B + B/5 bytes, varying from row to row.
std::string fotoValue(const Options& options) {
    const std::string bytes = std::to_string(options.valueBytes);
    // Example with 1000 bytes: the length is 1000 + (seq*7919) % 201, so 1000 to 1200, filled with
    // one letter that changes with seq.
    return "repeat(char(65 + seq % 26), " + bytes + " + (seq * 7919) % (" + bytes + " div 5 + 1))";
}

// Backquoted, so database and table names are taken as identifiers.
std::string quoted(const std::string& name) { return "`" + name + "`"; }

}  // namespace

void connectTo(db::Connection& connection, const Options& options, const std::string& database) {
    connection.setHostName(options.host);
    connection.setPort(options.port);
    connection.setUser("root");
    connection.setPassword("");
    connection.setDatabase(database);
    connection.connect();
}

Admin::Admin(const Options& options) : connection_("bench") {
    connectTo(connection_, options, "");
    // The seeded zero date-times go in and are copied between tables by the server as they are.
    exec("set session sql_mode = ''");
}

std::string Admin::scalar(const std::string& sql) {
    const auto rows = connection_.textRows(sql);
    // No row, no column or a NULL first value all end in fail; otherwise the first column of the
    // first row comes back as text.
    if (rows.empty() || rows[0].empty() || !rows[0][0]) fail("no value from: " + sql);
    return *rows[0][0];
}

BenchData::BenchData(Admin& admin, const Options& options)
    : admin_(admin), options_(options), tables_(tableNames(options)) {}

void BenchData::seedSource() {
    const std::string src = quoted(options_.source);
    admin_.exec("drop database if exists " + src);
    admin_.exec("create database " + src);
    const std::string observacao = "concat('Registro ', seq, ' - portaria ', seq % 7, ' marcação manual')";
    for (const std::string& table : tables_) {
        const std::string name = src + "." + quoted(table);
        admin_.exec("create table " + name + " (\n" + columnsFor(options_) + ")");
        // Every kind of controle mark, NULLs, zero date-times and accented text, as old data has them.
        admin_.exec("insert into " + name + " (" + columnNames(options_) +
                    ")\n"
                    "select 1000 + seq % 500,\n"
                    "       date('2020-01-01') + interval (seq div 50) day,\n"
                    "       sec_to_time(28800 + (seq % 600) * 7),\n"
                    "       timestamp('2020-01-01 08:00:00') + interval (seq div 50) day + interval (seq % 240) minute,\n"
                    "       case when seq % 97 = 0 then '0000-00-00 00:00:00'\n"
                    "            else timestamp('2020-01-01 17:00:00') + interval (seq div 50) day"
                    " + interval (seq % 180) minute end,\n"
                    "       case when seq % 11 = 0 then null else round((seq % 13) * 0.25, 2) end,\n"
                    "       round((seq % 100000) / 7, 2),\n"
                    "       case seq % 4 when 0 then '' when 1 then null when 2 then '*' else 'M' end,\n"
                    "       1 + seq % 3,\n"
                    "       case when seq % 5 = 0 then null else " +
                    (options_.wide ? "rpad(" + observacao + ", 160, ' .:')" : observacao) + " end" +
                    (options_.valueBytes > 0 ? ",\n       " + fotoValue(options_) : std::string()) + "\n"
                    "from " + src + ".seq_1_to_" + std::to_string(options_.rows));
        if (tables_.size() == 1) admin_.exec("analyze table " + name);
    }
}

SourceSize BenchData::measureSource() {
    SourceSize size;
    std::string sum;
    for (const std::string& column : splitList(columnNames(options_))) {
        // Leading spaces left after each comma are cut before the name goes into SQL.
        const std::string name = column.substr(column.find_first_not_of(' '));
        // Example without foto: coalesce(length(matricula), 0) + coalesce(length(data), 0) + …
        // gives one term per column, with NULLs counting as zero.
        sum += std::string(sum.empty() ? "" : " + ") + "coalesce(length(" + name + "), 0)";
    }
    for (const std::string& table : tables_) {
        const std::string name = quoted(options_.source) + "." + quoted(table);
        // Rows and text bytes add up over all tables; std::stol reads the server's text answers.
        size.rows += std::stol(admin_.scalar("select count(*) from " + name));
        size.textBytes += std::stol(admin_.scalar("select coalesce(sum(" + sum + "), 0) from " + name));
    }
    // data_length comes from the server's statistics for every table of the source schema; with no
    // tables the sum is NULL and scalar fails.
    size.dataLength = std::stol(admin_.scalar(
        "select sum(data_length) from information_schema.TABLES where table_schema = '" + options_.source + "'"));
    return size;
}

void BenchData::makeDestination(const std::string& engine) {
    const std::string dst = quoted(options_.destination);
    // Dropped and recreated, so every table gets the engine given here.
    admin_.exec("drop database if exists " + dst);
    admin_.exec("create database " + dst);
    for (const std::string& table : tables_)
        admin_.exec("create table " + dst + "." + quoted(table) +
                    " (\n  idponto INT AUTO_INCREMENT PRIMARY KEY,\n" + columnsFor(options_) + ") engine=" + engine);
}

void BenchData::emptyDestination() {
    // One table: TRUNCATE, as fast as it gets; many small ones: DELETE, which leaves no files to
    // recreate behind for the next run.
    for (const std::string& table : tables_)
        admin_.exec((tables_.size() == 1 ? "truncate table " : "delete from ") + quoted(options_.destination) + "." +
                    quoted(table));
}

void BenchData::fillDestination() {
    emptyDestination();
    for (const std::string& table : tables_)
        admin_.exec("insert into " + quoted(options_.destination) + "." + quoted(table) + " (" + columnNames(options_) +
                    ") select " + columnNames(options_) + " from " + quoted(options_.source) + "." + quoted(table));
}

long BenchData::destinationRows() {
    std::string sql;
    // Example with tables a and b: select count(*) c from `dst`.`a` union all select count(*) c
    // from `dst`.`b`, summed in one query.
    for (const std::string& table : tables_)
        sql += std::string(sql.empty() ? "" : " union all ") + "select count(*) c from " + quoted(options_.destination) +
               "." + quoted(table);
    return std::stol(admin_.scalar("select sum(c) from (" + sql + ") counted"));
}

}  // namespace bench
