-- A company database of the time-attendance system, as an operator would find it: zero dates,
-- NULLs, enums, decimals, photos, non-Latin names, a duplicate badge number, and tables the
-- gatehouse does not have.
DROP DATABASE IF EXISTS emp001;
CREATE DATABASE emp001 CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
USE emp001;
-- The old system wrote zero dates freely.
SET SESSION sql_mode = '';

CREATE TABLE departamentos (
  codigo INT PRIMARY KEY,
  nome VARCHAR(40),
  sigla CHAR(4)
) ENGINE=InnoDB;
INSERT INTO departamentos VALUES
  (1, 'Administração', 'ADM'), (2, 'Logística', 'LOG'), (3, 'Produção', 'PRD'),
  (4, 'Segurança Patrimonial', 'SEG'), (5, '研发中心', 'RND');

CREATE TABLE cargos (
  codigo INT PRIMARY KEY,
  nome VARCHAR(40)
) ENGINE=InnoDB;
INSERT INTO cargos VALUES (1, 'Analista'), (2, 'Operador'), (3, 'Vigilante');

CREATE TABLE funcionarios (
  id INT AUTO_INCREMENT PRIMARY KEY,
  matricula INT NOT NULL,
  nome VARCHAR(60),
  cpf VARCHAR(14),
  departamento INT,
  admissao DATE,
  demissao DATE,
  salario DECIMAL(10,2),
  ativo ENUM('Y','N'),
  sexo CHAR(1),
  foto BLOB,
  observacao TEXT
) ENGINE=InnoDB;
INSERT INTO funcionarios (matricula, nome, cpf, departamento, admissao, demissao, salario, ativo, sexo, foto, observacao) VALUES
  (1001, 'João da Conceição', '123.456.789-09', 1, '2010-05-01', '0000-00-00', 4250.75, 'Y', 'M', X'89504E470D0A1A0A0000000D49484452', 'Crachá provisório 🪪'),
  (1002, 'Maria Aparecida D''Ávila', '987.654.321-00', 2, '2015-02-28', NULL, 3100.00, 'Y', 'F', NULL, NULL),
  (1003, 'Zoë Ångström', NULL, 3, '0000-00-00', '2020-12-31', 2875.5, 'N', 'F', X'00FF00FF', 'Saiu em 31/12'),
  (1004, '李小龙', '111.222.333-44', 5, '2019-07-15', NULL, 12500.125, 'Y', 'M', NULL, 'Trabalha no turno da noite'),
  (1005, 'Antônio "Toninho" Souza', '555.666.777-88', 4, NULL, NULL, NULL, 'Y', 'M', NULL, 'Vigilante\\noturno'),
  (1002, 'Maria Aparecida D''Ávila (readmissão)', '987.654.321-00', 2, '2021-03-01', NULL, 3300.00, 'Y', 'F', NULL, 'Matrícula repetida no sistema antigo');

CREATE TABLE pontos (
  id INT AUTO_INCREMENT PRIMARY KEY,
  matricula INT,
  data DATE,
  hora TIME,
  entrada DATETIME,
  saida DATETIME,
  horas_extras DOUBLE,
  controle VARCHAR(1),
  relogio SMALLINT
) ENGINE=InnoDB;
-- Two thousand punches over the five employees, with every kind of "controle" mark.
INSERT INTO pontos (matricula, data, hora, entrada, saida, horas_extras, controle, relogio)
SELECT 1000 + (seq % 5) + 1,
       DATE('2024-01-01') + INTERVAL (seq DIV 5) DAY,
       SEC_TO_TIME(28800 + (seq % 7) * 60),
       TIMESTAMP('2024-01-01 08:00:00') + INTERVAL (seq DIV 5) DAY + INTERVAL (seq % 7) MINUTE,
       CASE WHEN seq % 97 = 0 THEN '0000-00-00 00:00:00'
            ELSE TIMESTAMP('2024-01-01 17:00:00') + INTERVAL (seq DIV 5) DAY END,
       CASE WHEN seq % 11 = 0 THEN NULL ELSE ROUND((seq % 13) * 0.25, 2) END,
       CASE seq % 4 WHEN 0 THEN '' WHEN 1 THEN NULL WHEN 2 THEN '*' ELSE 'M' END,
       1 + seq % 3
FROM seq_1_to_2000;

CREATE TABLE turnos (
  codigo INT PRIMARY KEY,
  descricao VARCHAR(30),
  entrada TIME,
  saida TIME
) ENGINE=InnoDB;
INSERT INTO turnos VALUES (1, 'Manhã', '06:00', '14:00'), (2, 'Tarde', '14:00', '22:00'), (3, 'Noite', '22:00', '06:00');
