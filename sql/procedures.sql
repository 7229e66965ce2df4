-- Stored procedures of the Tessarin server.
--
-- Access codes and ticket codes come from RANDOM_BYTES (the server's
-- cryptographic generator), drawn without modulo bias, and are kept unique by
-- the unique keys on TQ_Students.Identity and TQ_Tickets.Identity: a code that
-- collides is drawn again.

DELIMITER //

-- The characters a code may hold: any of digits, upper-case and lower-case
-- letters. Empty when no class is chosen.
CREATE FUNCTION TQ_CodeAlphabet(p_Digits BOOLEAN, p_Upper BOOLEAN, p_Lower BOOLEAN)
  RETURNS VARCHAR(62) CHARACTER SET ascii COLLATE ascii_bin
  DETERMINISTIC NO SQL
BEGIN
  RETURN CONCAT(IF(p_Digits, '0123456789', ''),
                IF(p_Upper, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', ''),
                IF(p_Lower, 'abcdefghijklmnopqrstuvwxyz', ''));
END //

-- A random code of p_Length characters drawn uniformly from the chosen
-- classes that holds at least one character of each of them.
CREATE FUNCTION TQ_RandomCode(p_Length INT, p_Digits BOOLEAN, p_Upper BOOLEAN, p_Lower BOOLEAN)
  RETURNS VARCHAR(64) CHARACTER SET ascii COLLATE ascii_bin
  NOT DETERMINISTIC NO SQL
BEGIN
  DECLARE v_Alphabet VARCHAR(62) CHARACTER SET ascii COLLATE ascii_bin
    DEFAULT TQ_CodeAlphabet(p_Digits, p_Upper, p_Lower);
  DECLARE v_Size INT DEFAULT CHAR_LENGTH(v_Alphabet);
  -- Bytes at or above v_Limit are skipped, so every character is equally likely.
  DECLARE v_Limit INT DEFAULT 256 - (256 MOD GREATEST(v_Size, 1));
  DECLARE v_Code VARCHAR(64) CHARACTER SET ascii COLLATE ascii_bin DEFAULT '';
  DECLARE v_Bytes VARBINARY(128);
  DECLARE v_Pos INT;
  DECLARE v_Byte INT;
  IF v_Size = 0 OR p_Length < 1 OR p_Length > 64 THEN
    RETURN NULL;
  END IF;
  LOOP
    SET v_Code = '';
    WHILE CHAR_LENGTH(v_Code) < p_Length DO
      SET v_Bytes = RANDOM_BYTES(p_Length * 2);
      SET v_Pos = 1;
      WHILE v_Pos <= LENGTH(v_Bytes) AND CHAR_LENGTH(v_Code) < p_Length DO
        SET v_Byte = ASCII(SUBSTRING(v_Bytes, v_Pos, 1));
        IF v_Byte < v_Limit THEN
          SET v_Code = CONCAT(v_Code, SUBSTRING(v_Alphabet, (v_Byte MOD v_Size) + 1, 1));
        END IF;
        SET v_Pos = v_Pos + 1;
      END WHILE;
    END WHILE;
    IF (NOT p_Digits OR v_Code REGEXP BINARY '[0-9]')
       AND (NOT p_Upper OR v_Code REGEXP BINARY '[A-Z]')
       AND (NOT p_Lower OR v_Code REGEXP BINARY '[a-z]') THEN
      RETURN v_Code;
    END IF;
  END LOOP;
END //

-- An access or ticket code as the program checks it: seven random characters
-- from the chosen classes, then a check character: with v(c) the position
-- of c in "0-9A-Za-z" (from 0), the check character is the one at position
-- (1*v(c1) + 2*v(c2) + ... + 7*v(c7)) mod 62.
CREATE FUNCTION TQ_CheckedCode(p_Digits BOOLEAN, p_Upper BOOLEAN, p_Lower BOOLEAN)
  RETURNS VARCHAR(8) CHARACTER SET ascii COLLATE ascii_bin
  NOT DETERMINISTIC NO SQL
BEGIN
  DECLARE v_All VARCHAR(62) CHARACTER SET ascii COLLATE ascii_bin
    DEFAULT TQ_CodeAlphabet(TRUE, TRUE, TRUE);
  DECLARE v_Body VARCHAR(64) CHARACTER SET ascii COLLATE ascii_bin
    DEFAULT TQ_RandomCode(7, p_Digits, p_Upper, p_Lower);
  DECLARE v_Sum INT DEFAULT 0;
  DECLARE v_Pos INT DEFAULT 1;
  IF v_Body IS NULL THEN
    RETURN NULL;
  END IF;
  WHILE v_Pos <= 7 DO
    SET v_Sum = v_Sum + v_Pos * (LOCATE(SUBSTRING(v_Body, v_Pos, 1), v_All) - 1);
    SET v_Pos = v_Pos + 1;
  END WHILE;
  RETURN CONCAT(v_Body, SUBSTRING(v_All, (v_Sum MOD 62) + 1, 1));
END //

-- Adds a student to a group with a new access code. Out values: the new
-- student's ID and code, or an error text (empty on success).
CREATE PROCEDURE CreateStudentWithKey(
  IN p_GID BIGINT, IN p_Initials VARCHAR(255), IN p_Tel VARCHAR(50),
  OUT o_StudentID BIGINT, OUT o_InternalKey VARCHAR(64), OUT o_ErrorMessage VARCHAR(255))
BEGIN
  DECLARE v_Collided BOOLEAN DEFAULT FALSE;
  DECLARE v_Attempt INT DEFAULT 0;
  DECLARE v_Code VARCHAR(64) CHARACTER SET ascii COLLATE ascii_bin;
  DECLARE CONTINUE HANDLER FOR 1062 SET v_Collided = TRUE;

  SET o_StudentID = 0, o_InternalKey = '', o_ErrorMessage = '';
  IF p_GID IS NULL OR NOT EXISTS (SELECT 1 FROM TQ_Groups WHERE ID = p_GID) THEN
    SET o_ErrorMessage = 'Group not found';
  ELSEIF TRIM(COALESCE(p_Initials, '')) = '' THEN
    SET o_ErrorMessage = 'Initials are empty';
  ELSE
    REPEAT
      SET v_Collided = FALSE, v_Attempt = v_Attempt + 1;
      SET v_Code = TQ_CheckedCode(TRUE, TRUE, FALSE);
      INSERT INTO TQ_Students(GID, Initials, Tel, `Identity`)
        VALUES (p_GID, p_Initials, COALESCE(p_Tel, ''), v_Code);
    UNTIL NOT v_Collided OR v_Attempt >= 100 END REPEAT;
    IF v_Collided THEN
      SET o_ErrorMessage = 'No free access code';
    ELSE
      SET o_StudentID = LAST_INSERT_ID(), o_InternalKey = v_Code;
    END IF;
  END IF;
END //

-- A new access code that no student holds yet, as one row (InternalKey). The
-- caller stores it with the student.
CREATE PROCEDURE GenerateInternalKeyForStudent(IN SID BIGINT, IN CID BIGINT)
BEGIN
  DECLARE v_Code VARCHAR(64) CHARACTER SET ascii COLLATE ascii_bin;
  DECLARE v_Attempt INT DEFAULT 0;
  REPEAT
    SET v_Code = TQ_CheckedCode(TRUE, TRUE, FALSE), v_Attempt = v_Attempt + 1;
  UNTIL NOT EXISTS (SELECT 1 FROM TQ_Students WHERE `Identity` = v_Code) OR v_Attempt >= 100
  END REPEAT;
  SELECT v_Code AS InternalKey;
END //

-- Inserts up to p_Wanted unique ticket codes for the exam from the chosen
-- character classes; p_Made receives how many. It runs inside its caller's
-- transaction and neither commits nor rolls back.
CREATE PROCEDURE TQ_InsertTickets(
  IN p_Exam BIGINT, IN p_Wanted INT,
  IN p_Digits BOOLEAN, IN p_Upper BOOLEAN, IN p_Lower BOOLEAN, OUT p_Made INT)
BEGIN
  DECLARE v_Misses INT DEFAULT 0;
  DECLARE v_Collided BOOLEAN DEFAULT FALSE;
  DECLARE CONTINUE HANDLER FOR 1062 SET v_Collided = TRUE;

  SET p_Made = 0;
  IF p_Wanted > 0 AND (p_Digits OR p_Upper OR p_Lower)
     AND EXISTS (SELECT 1 FROM TQ_Exams WHERE ID = p_Exam) THEN
    -- A run of collisions means the code space is nearly used up: stop there.
    WHILE p_Made < p_Wanted AND v_Misses < 100 DO
      SET v_Collided = FALSE;
      INSERT INTO TQ_Tickets(EID, `Identity`, Exported)
        VALUES (p_Exam, TQ_CheckedCode(p_Digits, p_Upper, p_Lower), 'N');
      IF v_Collided THEN
        SET v_Misses = v_Misses + 1;
      ELSE
        SET p_Made = p_Made + 1, v_Misses = 0;
      END IF;
    END WHILE;
  END IF;
END //

-- Sells tickets: in one transaction it records the request, checks that the
-- account's balance covers TICKET_COUNT, makes up to that many tickets for
-- the exam, charges the account one unit per ticket made and writes the
-- history row; then commits. Nothing stays when no ticket was made, when the
-- balance does not cover the count, or when anything fails: the tickets on
-- the server are always exactly the tickets paid for.
--
-- REQUEST_ID (32 hexadecimal digits, new for every call) is recorded first,
-- so that a client that lost the reply can learn the outcome afterwards
-- (TQ_requests). One row: TicketsGenerated (the tickets made and charged)
-- and BalanceTooLow (1 when the balance did not cover the count).
CREATE PROCEDURE ChargeAndGenerateTickets(
  IN REQUEST_ID CHAR(32), IN CID BIGINT, IN EID BIGINT, IN TICKET_COUNT INT,
  IN CONTAINSDIGIT BOOLEAN, IN CONTAINSUPPER BOOLEAN, IN CONTAINSLOWER BOOLEAN,
  IN USER_DATETIME DATETIME)
BEGIN
  DECLARE v_Client BIGINT DEFAULT CID;
  DECLARE v_Exam BIGINT DEFAULT EID;
  DECLARE v_Wanted INT DEFAULT COALESCE(TICKET_COUNT, 0);
  DECLARE v_Balance INT DEFAULT NULL;
  DECLARE v_Made INT DEFAULT 0;
  DECLARE v_Short BOOLEAN DEFAULT FALSE;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    ROLLBACK;
    RESIGNAL;
  END;

  START TRANSACTION;
  -- First, so that its key is locked for the whole transaction: a client
  -- looking the request up waits for the outcome.
  INSERT INTO TQ_requests(RequestID, CID, Result) VALUES (REQUEST_ID, v_Client, NULL);
  SELECT Balance INTO v_Balance FROM TQ_Clients WHERE ID = v_Client FOR UPDATE;
  IF v_Balance IS NULL OR v_Balance < v_Wanted THEN
    SET v_Short = TRUE;
  ELSE
    CALL TQ_InsertTickets(v_Exam, v_Wanted, COALESCE(CONTAINSDIGIT, FALSE),
                          COALESCE(CONTAINSUPPER, FALSE), COALESCE(CONTAINSLOWER, FALSE), v_Made);
  END IF;
  IF v_Made > 0 THEN
    UPDATE TQ_Clients SET Balance = Balance - v_Made WHERE ID = v_Client AND Balance >= v_Made;
    INSERT INTO TQ_balance_history(CID, EID, ServerDateTime, UserDateTime, `Change`, Kind)
      VALUES (v_Client, v_Exam, NOW(), USER_DATETIME, -v_Made, 'd');
    UPDATE TQ_requests SET Result = v_Made WHERE RequestID = REQUEST_ID;
    COMMIT;
  ELSE
    ROLLBACK;
  END IF;
  SELECT v_Made AS TicketsGenerated, v_Short AS BalanceTooLow;
END //

-- Removes an exam with its participations and tickets. _State begins with
-- '+' when the exam was removed, with '-' when there was no such exam.
CREATE PROCEDURE DeleteExamData(IN ExamID BIGINT, OUT _State VARCHAR(255))
BEGIN
  DECLARE v_Exam BIGINT DEFAULT ExamID;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    ROLLBACK;
    RESIGNAL;
  END;

  START TRANSACTION;
  DELETE FROM TQ_Tickets WHERE EID = v_Exam;
  DELETE FROM TQ_Examiners WHERE EID = v_Exam;
  DELETE FROM TQ_Exams WHERE ID = v_Exam;
  IF ROW_COUNT() > 0 THEN
    SET _State = '+Exam deleted';
  ELSE
    SET _State = '-Exam not found';
  END IF;
  COMMIT;
END //

DELIMITER ;
