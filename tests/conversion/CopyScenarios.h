#pragma once
// The copy's scenarios, each a source and a destination set-up and the destination's tables to
// compare: copied one way and another (one insert per row or in batches, one lane or several), a
// scenario must leave the same destination and the same log.

#include <ostream>
#include <vector>

namespace copytest {

struct Scenario {
    const char* name;
    const char* source;  // set-up of the source database
    const char* destination;  // set-up of each destination database
    std::vector<const char*> tables;  // destination tables to compare, by their non-idponto columns
};

inline void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

inline const Scenario kScenarios[] = {
    {"RefusedRowsInsideAndAcrossStatements",
     R"(CREATE TABLE f (matricula INT, nome VARCHAR(40));
        INSERT INTO f SELECT seq % 37, CONCAT('nome ', seq) FROM seq_1_to_300;)",
     R"(CREATE TABLE f (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, nome VARCHAR(40), UNIQUE KEY (matricula));
        INSERT INTO f (matricula, nome) VALUES (5, 'já estava');)",
     {"SELECT matricula, nome FROM f ORDER BY idponto"}},
    {"FallbacksCoercionsNullsAndBlobs",
     R"(SET SESSION sql_mode = '';
        CREATE TABLE t (nome VARCHAR(20), valor DOUBLE, quando DATE, hora TIME, foto BLOB, ativo ENUM('Y','N'), n INT);
        INSERT INTO t VALUES ('Zoë ''a'' \\ 李 🪪', 12.5, '2010-05-01', '00:00:00', X'00FF275C00', 'Y', NULL),
                             (NULL, NULL, '0000-00-00', '10:30:00', NULL, 'N', -5),
                             ('x', 1e300, NULL, NULL, '', NULL, 2147483647);)",
     R"(CREATE TABLE t (idponto INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(20), valor FLOAT, quando DATE NOT NULL,
            hora TIME NOT NULL, foto BLOB, ativo TINYINT(1), n INT UNSIGNED NOT NULL, falta INT UNSIGNED NOT NULL,
            outra DATETIME NOT NULL, curto VARCHAR(2));)",
     {"SELECT nome, valor, quando, hora, HEX(foto), ativo, n, falta, outra, curto FROM t ORDER BY idponto"}},
    {"PontosControleAndAColumnThatCannotBeAMarker",
     R"(CREATE TABLE pontos (matricula INT, controle VARCHAR(1), `data venda` DATE);
        INSERT INTO pontos SELECT seq, ELT(1 + seq % 4, '', NULL, '*', 'X'), '2024-01-01' + INTERVAL seq DAY FROM seq_1_to_50;)",
     R"(CREATE TABLE pontos (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, controle CHAR(1), `data venda` DATE);)",
     {"SELECT matricula, controle, `data venda` FROM pontos ORDER BY idponto"}},
    {"MyIsamRefusalsAfterAdjustedValues",
     R"(CREATE TABLE m (k INT, t VARCHAR(20)); INSERT INTO m SELECT seq % 10, REPEAT('x', seq % 12) FROM seq_1_to_400;)",
     R"(CREATE TABLE m (idponto INT AUTO_INCREMENT PRIMARY KEY, k INT, t VARCHAR(8), UNIQUE KEY (k)) ENGINE=MyISAM;)",
     {"SELECT idponto, k, t FROM m ORDER BY idponto"}},
    {"MyIsamWithoutRefusalsKeepsItsIds",
     R"(CREATE TABLE m (k INT, t VARCHAR(20)); INSERT INTO m SELECT seq, CONCAT('v', seq) FROM seq_1_to_3000;)",
     R"(CREATE TABLE m (idponto INT AUTO_INCREMENT PRIMARY KEY, k INT, t VARCHAR(3)) ENGINE=MyISAM;)",
     {"SELECT idponto, k, t FROM m ORDER BY idponto"}},
    {"InnoDbWithoutRefusalsKeepsConsecutiveIds",
     R"(CREATE TABLE i (k INT, d DATETIME); INSERT INTO i SELECT seq, '2024-01-01' + INTERVAL seq MINUTE FROM seq_1_to_3000;)",
     R"(CREATE TABLE i (idponto INT AUTO_INCREMENT PRIMARY KEY, k INT, d DATETIME) ENGINE=InnoDB;)",
     {"SELECT idponto, k, d FROM i ORDER BY idponto"}},
    {"RunEndingInsideATableLeavesItAsItWas",
     R"(CREATE TABLE pontos (matricula INT, controle VARCHAR(1));
        INSERT INTO pontos SELECT seq, IF(seq = 31, '', 'X') FROM seq_1_to_40;)",
     // no "controle" here to take the "O" of row 31: the run ends there, and the table's
     // transaction takes back the rows before it
     R"(CREATE TABLE pontos (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT);
        INSERT INTO pontos (matricula) VALUES (1000), (1001);)",
     {"SELECT matricula FROM pontos ORDER BY idponto"}},
    {"AdjustedValueOnALaterRow",
     R"(CREATE TABLE c (curto VARCHAR(30)); INSERT INTO c VALUES ('a'), ('b'), ('longo demais aqui'), ('d');)",
     R"(CREATE TABLE c (idponto INT AUTO_INCREMENT PRIMARY KEY, curto VARCHAR(5));)",
     {"SELECT idponto, curto FROM c ORDER BY idponto"}},
    // Date-times into DATE and DATETIME columns on both engines: times cut off a date (a note each),
    // zero and missing dates, the first and last days the server takes, a day before 1899, dates
    // read from texts, one text that is no date.
    {"DateColumnsOnBothEngines",
     R"(SET SESSION sql_mode = '';
        CREATE TABLE di (quando DATETIME, dia DATETIME, zero DATE, texto VARCHAR(20));
        INSERT INTO di SELECT '2024-01-01 00:00:00' + INTERVAL seq * 7919 MINUTE,
                              IF(seq % 5 = 0, '2024-03-04', '2024-03-04' + INTERVAL seq SECOND),
                              CASE seq % 4 WHEN 0 THEN '0000-00-00' WHEN 1 THEN NULL ELSE '2024-02-29' END,
                              CASE seq % 6 WHEN 0 THEN 'não é data' WHEN 1 THEN '0001-01-01 00:00:01'
                                           WHEN 2 THEN '9999-12-31 23:59:59' WHEN 3 THEN '1850-06-07 01:02:03'
                                           ELSE CONCAT('2023-05-', 1 + seq % 28) END
                       FROM seq_1_to_150;
        CREATE TABLE dm LIKE di; INSERT INTO dm SELECT * FROM di;)",
     R"(CREATE TABLE di (idponto INT AUTO_INCREMENT PRIMARY KEY, quando DATETIME(6), dia DATE, zero DATETIME NOT NULL,
            texto DATE) ENGINE=InnoDB;
        CREATE TABLE dm (idponto INT AUTO_INCREMENT PRIMARY KEY, quando DATE, dia DATETIME, zero DATE NOT NULL,
            texto DATETIME) ENGINE=MyISAM;)",
     {"SELECT idponto, quando, dia, zero, texto FROM di ORDER BY idponto",
      "SELECT idponto, quando, dia, zero, texto FROM dm ORDER BY idponto"}},
    // Times and floating values on both engines: durations past a day and at the type's limits,
    // negative ones, a negative zero, fractions of a second, texts that are no time; doubles
    // near and past what a FLOAT holds, a negative zero, values no text gives, texts no number
    // (the user's decimal symbol is the comma).
    {"TimeAndFloatingColumnsOnBothEngines",
     R"(SET SESSION sql_mode = '';
        CREATE TABLE ti (hora TIME(3), texto VARCHAR(20), valor DOUBLE, numero VARCHAR(20));
        INSERT INTO ti SELECT CASE seq % 8 WHEN 0 THEN '838:59:59' WHEN 1 THEN '-838:59:59' WHEN 2 THEN '-00:00:01'
                                           WHEN 3 THEN '00:00:00' WHEN 4 THEN '25:00:00.5' WHEN 5 THEN NULL
                                           ELSE SEC_TO_TIME(seq * 997) END,
                              CASE seq % 5 WHEN 0 THEN '8:30' WHEN 1 THEN 'não é hora' WHEN 2 THEN '-0:00:00'
                                           WHEN 3 THEN '123:04:05' ELSE '07:08:09' END,
                              CASE seq % 7 WHEN 0 THEN 0.1 WHEN 1 THEN 3.5e38 WHEN 2 THEN -0.0 WHEN 3 THEN 1e300
                                           WHEN 4 THEN NULL WHEN 5 THEN -123456.789 ELSE seq / 7 END,
                              CASE seq % 5 WHEN 0 THEN '12,5' WHEN 1 THEN 'abc' WHEN 2 THEN '-7' WHEN 3 THEN '1e5'
                                           ELSE '0,123456789012345' END
                       FROM seq_1_to_150;
        CREATE TABLE tm LIKE ti; INSERT INTO tm SELECT * FROM ti;)",
     R"(CREATE TABLE ti (idponto INT AUTO_INCREMENT PRIMARY KEY, hora TIME, texto TIME(2), valor DOUBLE,
            numero FLOAT NOT NULL) ENGINE=InnoDB;
        CREATE TABLE tm (idponto INT AUTO_INCREMENT PRIMARY KEY, hora TIME NOT NULL, texto TIME, valor FLOAT,
            numero DOUBLE(8,2) UNSIGNED) ENGINE=MyISAM;)",
     {"SELECT idponto, hora, texto, valor, numero FROM ti ORDER BY idponto",
      "SELECT idponto, hora, texto, valor, numero FROM tm ORDER BY idponto"}},
    // Values only an exact read keeps, on both engines: decimals past a double's digits, bits, the
    // year 0, fractions of a second, a wall clock into a TIMESTAMP beside an instant (the session on
    // UTC, the wall clock converted on the server), texts that are no date-time beside it, and JSON's
    // NULL beside a text column's empty text.
    {"ExactValuesOnBothEngines",
     R"(SET SESSION sql_mode = '';
        CREATE TABLE xi (valor DECIMAL(65,30), centavos DECIMAL(18,2), bits BIT(8), largos BIT(64), ano YEAR,
                         quando DATETIME(6), hora TIME(6), instante TIMESTAMP(6) NULL, texto VARCHAR(30), dados JSON);
        INSERT INTO xi SELECT CONCAT(IF(seq % 2, '-', ''), REPEAT('9', seq % 35), '.', LPAD(seq, 30, '7')),
                              1234567890123456.78 - seq,
                              seq % 256, IF(seq % 3 = 0, NULL, ~seq), IF(seq % 4 = 0, 0, 1900 + seq % 256),
                              '2024-05-10 08:00:01.999999' + INTERVAL seq * 7919 SECOND,
                              IF(seq % 5 = 0, NULL, SEC_TO_TIME(seq * 997.000001 - 40000)),
                              IF(seq % 6 = 0, NULL, '2024-01-01 00:00:00.5' + INTERVAL seq HOUR),
                              CASE seq % 5 WHEN 0 THEN 'não é data' WHEN 1 THEN '2024-02-30 10:00:00'
                                           WHEN 2 THEN '2024-05-10T09:00:00.25' WHEN 3 THEN NULL
                                           ELSE CONCAT('2023-05-', 1 + seq % 28, ' 12:00') END,
                              IF(seq % 3 = 0, NULL, CONCAT('{"n": ', seq, '}'))
                       FROM seq_1_to_150;
        CREATE TABLE xm LIKE xi; INSERT INTO xm SELECT * FROM xi;)",
     R"(CREATE TABLE xi (idponto INT AUTO_INCREMENT PRIMARY KEY, valor DECIMAL(65,30), centavos VARCHAR(30),
            bits INT, largos BIT(64), ano YEAR, quando DATETIME(6), hora TIME(6), instante TIMESTAMP(6) NULL,
            texto TIMESTAMP(2) NULL, dados JSON) ENGINE=InnoDB;
        CREATE TABLE xm (idponto INT AUTO_INCREMENT PRIMARY KEY, valor VARCHAR(80), centavos DECIMAL(18,2),
            bits BIT(8), largos BIGINT UNSIGNED, ano INT, quando TIMESTAMP(3) NULL, hora TIME(3), instante TIMESTAMP(6) NULL,
            texto TIMESTAMP NOT NULL DEFAULT '2000-01-01 00:00:00', dados LONGTEXT) ENGINE=MyISAM;)",
     {"SELECT idponto, valor, centavos, bits, largos + 0, ano, quando, hora, UNIX_TIMESTAMP(instante), texto, dados "
      "FROM xi ORDER BY idponto",
      "SELECT idponto, valor, centavos, bits + 0, largos, ano, quando, hora, UNIX_TIMESTAMP(instante), texto, dados "
      "FROM xm ORDER BY idponto"}},
    {"OnlyIdponto",
     R"(CREATE TABLE so (x INT); INSERT INTO so SELECT seq FROM seq_1_to_20;)",
     R"(CREATE TABLE so (idponto INT AUTO_INCREMENT PRIMARY KEY);)",
     {"SELECT COUNT(*) FROM so"}},
};

}  // namespace copytest
