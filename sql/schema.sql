-- Server schema of Tessarin: organiser accounts, balance history, groups and
-- students, uploaded exams with their participations and tickets, web-service
-- tokens, payment orders, published versions and server parameters.
--
-- Texts use utf8mb4 with a case-insensitive collation, so logins, initials and
-- participation states compare without regard to case. Columns whose
-- comparisons must respect case (access codes, ticket codes, password
-- hashes) use the binary collation; other case-sensitive look-ups say BINARY
-- in the statement. Row identifiers are signed 64-bit integers.

SET NAMES utf8mb4;

CREATE TABLE TQ_Clients (
  ID          BIGINT       NOT NULL AUTO_INCREMENT,
  Login       VARCHAR(100) NOT NULL,
  -- An Argon2id hash in its textual form; rows of older clients may still
  -- hold the password itself until their next sign-in rewrites it.
  Pass        VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  Surname     VARCHAR(100) NOT NULL DEFAULT '',
  Name        VARCHAR(100) NOT NULL DEFAULT '',
  Patronymic  VARCHAR(100) NOT NULL DEFAULT '',
  GUID        CHAR(32)     NOT NULL DEFAULT '',
  Tel         VARCHAR(50)  NOT NULL DEFAULT '',
  Email       VARCHAR(255) NOT NULL DEFAULT '',
  OS          VARCHAR(50)  NOT NULL DEFAULT '',
  Balance     INT          NOT NULL DEFAULT 0,
  PRIMARY KEY (ID),
  UNIQUE KEY UQ_Clients_Login (Login),
  KEY IX_Clients_Email (Email),
  CONSTRAINT CK_Clients_Balance CHECK (Balance >= 0)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE TQ_balance_history (
  ID             BIGINT   NOT NULL AUTO_INCREMENT,
  CID            BIGINT   NOT NULL,
  EID            BIGINT   NOT NULL DEFAULT 0,
  ServerDateTime DATETIME NOT NULL,
  UserDateTime   DATETIME NULL,
  `Change`       INT      NOT NULL,
  Kind           CHAR(1)  NOT NULL,
  PRIMARY KEY (ID),
  KEY IX_balance_history_CID (CID, ID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Money steps by the identifier their client made for them (32 hexadecimal
-- digits). A step records its row in its own transaction, with its Result
-- (the change or the tickets made). A client that lost the reply inserts
-- the row with a NULL Result: finding a Result means the step was
-- committed; NULL means it was not, and now never will be, since its own
-- insert of the key can no longer succeed.
CREATE TABLE TQ_requests (
  RequestID CHAR(32) CHARACTER SET ascii COLLATE ascii_bin NOT NULL,
  CID       BIGINT   NOT NULL,
  Result    INT      NULL,
  CreatedAt DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (RequestID),
  -- The program deletes requests older than a day: a lookup only ever asks
  -- for one made moments before.
  KEY IX_requests_CreatedAt (CreatedAt)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE TQ_Groups (
  ID      BIGINT       NOT NULL AUTO_INCREMENT,
  CID     BIGINT       NOT NULL,
  `Group` VARCHAR(255) NOT NULL,
  PRIMARY KEY (ID),
  KEY IX_Groups_CID (CID, `Group`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE TQ_Students (
  ID         BIGINT       NOT NULL AUTO_INCREMENT,
  -- 0: a student outside any group, who came with a participation.
  GID        BIGINT       NOT NULL DEFAULT 0,
  Initials   VARCHAR(255) NOT NULL DEFAULT '',
  Tel        VARCHAR(50)  NOT NULL DEFAULT '',
  -- The access code a student signs in with: unique, letter case counts.
  `Identity` VARCHAR(64)  CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL,
  PRIMARY KEY (ID),
  KEY IX_Students_GID (GID, Initials),
  UNIQUE KEY UQ_Students_Identity (`Identity`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE TQ_Exams (
  ID         BIGINT       NOT NULL AUTO_INCREMENT,
  CID        BIGINT       NOT NULL,
  ExKey      VARCHAR(64)  NOT NULL DEFAULT '',
  Exam       VARCHAR(255) NOT NULL,
  Duration   INT          NOT NULL DEFAULT 0,
  AutoResult CHAR(1)      NOT NULL DEFAULT 'N',
  Active     CHAR(1)      NOT NULL DEFAULT 'N',
  IsFree     CHAR(1)      NOT NULL DEFAULT 'N',
  PRIMARY KEY (ID),
  KEY IX_Exams_CID (CID, ID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE TQ_Examiners (
  ID             BIGINT   NOT NULL AUTO_INCREMENT,
  CID            BIGINT   NOT NULL,
  EID            BIGINT   NOT NULL,
  SID            BIGINT   NOT NULL,
  StartDateTime  DATETIME NULL,
  FinishDateTime DATETIME NULL,
  -- zlib-compressed answer package: binary ('f') or JSON ('F').
  Answers        LONGBLOB NULL,
  -- 'a' applied, 'w' accepted, 'p' taking the exam, 'f'/'F' finished; the
  -- case-insensitive collation makes State = 'f' find both finished forms.
  State          CHAR(1)  NOT NULL DEFAULT 'a',
  PRIMARY KEY (ID),
  KEY IX_Examiners_Exam (EID, State),
  KEY IX_Examiners_Account (CID, EID),
  KEY IX_Examiners_SID (SID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE TQ_Tickets (
  ID         BIGINT      NOT NULL AUTO_INCREMENT,
  EID        BIGINT      NOT NULL,
  `Identity` VARCHAR(32) CHARACTER SET ascii COLLATE ascii_bin NOT NULL,
  Exported   CHAR(1)     NOT NULL DEFAULT 'N',
  PRIMARY KEY (ID),
  UNIQUE KEY UQ_Tickets_Identity (`Identity`),
  KEY IX_Tickets_EID (EID, Exported)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE TQ_api_tokens (
  id         BIGINT       NOT NULL AUTO_INCREMENT,
  user_id    INT          NOT NULL,
  token_hash VARCHAR(255) CHARACTER SET ascii COLLATE ascii_bin NOT NULL,
  created_at TIMESTAMP    NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  KEY IX_api_tokens_user (user_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE TQ_orders (
  id      BIGINT NOT NULL AUTO_INCREMENT,
  user_id BIGINT NOT NULL,
  price   INT    NOT NULL,
  PRIMARY KEY (id),
  KEY IX_orders_user (user_id, id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE TQ_versions (
  -- major part * 65536 + minor part
  `version` INT UNSIGNED NOT NULL,
  PRIMARY KEY (`version`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE params (
  id          INT           NOT NULL,
  boolparam   BOOLEAN       NOT NULL DEFAULT FALSE,
  intparam    INT           NOT NULL DEFAULT 0,
  doubleparam DOUBLE        NOT NULL DEFAULT 0,
  strparam    VARCHAR(1024) NOT NULL DEFAULT '',
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE valutes (
  id      INT          NOT NULL AUTO_INCREMENT,
  code    CHAR(3)      NOT NULL,
  -- the currency's name in its own language
  orginal VARCHAR(100) NOT NULL,
  -- units of this currency per unit of the common base
  value   DOUBLE       NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY UQ_valutes_code (code)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
