-- The gatehouse module's database. Its layout differs from the company's: every table has its own
-- "idponto", some columns are missing or extra, some types differ, one table has no source at all,
-- and "turnos" belongs to the gatehouse alone.
DROP DATABASE IF EXISTS emp000_portaria;
CREATE DATABASE emp000_portaria CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
USE emp000_portaria;

CREATE TABLE departamentos (
  idponto INT AUTO_INCREMENT PRIMARY KEY,
  codigo INT,
  nome VARCHAR(40),
  ramal VARCHAR(10)
) ENGINE=InnoDB;

CREATE TABLE funcionarios (
  idponto INT AUTO_INCREMENT PRIMARY KEY,
  matricula INT NOT NULL,
  nome VARCHAR(60),
  cpf VARCHAR(14),
  departamento INT,
  admissao DATE,
  demissao DATE,
  salario FLOAT,
  ativo VARCHAR(3),
  foto BLOB,
  observacao TEXT,
  `data cadastro` DATE,
  UNIQUE KEY matricula (matricula)
) ENGINE=InnoDB;

CREATE TABLE pontos (
  idponto INT AUTO_INCREMENT PRIMARY KEY,
  matricula INT,
  data DATE,
  hora TIME,
  entrada DATETIME,
  saida DATETIME,
  horas_extras DOUBLE,
  controle CHAR(1),
  relogio TINYINT(4),
  CONSTRAINT pontos_funcionario FOREIGN KEY (matricula) REFERENCES funcionarios (matricula)
) ENGINE=InnoDB;

CREATE TABLE turnos (
  idponto INT AUTO_INCREMENT PRIMARY KEY,
  descricao VARCHAR(30),
  entrada TIME,
  saida TIME
) ENGINE=InnoDB;
INSERT INTO turnos (descricao, entrada, saida) VALUES ('Portaria 12x36', '07:00', '19:00');

CREATE TABLE visitantes (
  idponto INT AUTO_INCREMENT PRIMARY KEY,
  nome VARCHAR(60),
  documento VARCHAR(20),
  entrada DATETIME
) ENGINE=InnoDB;
