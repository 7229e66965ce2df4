#!/usr/bin/python3
"""Stand-in of the hosted exam web service, for tests and the local demo.

Serves the five routes the program calls, on 127.0.0.1 only:
  GET    /health
  POST   /api/exams/upload        multipart, field "examFile" = the web package
  PUT    /api/exams/<id>          {"duration":N,"auto_result":b,"active":b,"is_free":b}
  DELETE /api/exams/<id>
  DELETE /api/exam-results        {"seids": [..]}

and, for tests and the demo only, what examinees do on the real service:
  POST   /control/participations  {"exam_id": N, "state": "f", "form": "binary",
                                   (or "exam": name: the newest exam of that name)
                                   "participants": [{"initials": "Ann Lee",
                                                     "properties": "",
                                                     "answers": "key"}]}
It adds, for each participant, a student outside any group and a
participation of the exam in the given state; with answers (a map of
question GUID to answer grid, "key" for the stored package's right answers,
"blank" for none) it stores an answer package in the given form ("binary":
zlib-compressed value stream, "json": zlib-compressed JSON; by default JSON
for state "F", else binary) and keeps what it holds of the result as
"<participation id>.result.json" until the results are deleted.

Like the real service it accepts a request only with a bearer token whose
SHA-256 (Base64) is stored in TQ_api_tokens for the account that owns the
exam, and it checks an uploaded package as the exam pages read it. It keeps
what it received in --store and appends every request to --log (JSON lines).

Behaviour per route can be changed while running through --control, a JSON
file read at every request, for example
  {"health": {"delay": 6}, "upload": {"status": 500}, "update": {"drop": true}}
Route names: health, upload, update, delete, results. Besides "delay",
"drop" and "status", a route can answer 200 with a body of "body_bytes"
blanks, with blanks that never end ("endless": true), or with one blank
every "drip" seconds, never ending either; such a reply changes nothing.
"""
import argparse
import base64
import hashlib
import io
import json
import os
import re
import sys
import struct
import threading
import time
import uuid
import zipfile
import zlib
from email.parser import BytesParser
from email.policy import HTTP
from http.server import BaseHTTPRequestHandler

import standin_server

import pymysql

INTEGER_KEYS = {"order", "numberOfVariants", "numberOfBlocks", "main_id", "duration"}


class Rejected(Exception):
    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


class Service:
    def __init__(self, args):
        self.db = standin_server.read_env(args.database_env)
        self.store = args.store
        self.log_path = args.log
        self.control_path = args.control
        self.lock = threading.Lock()
        os.makedirs(self.store, exist_ok=True)

    def connect(self):
        return pymysql.connect(host=self.db["MARIADB_HOST"], port=int(self.db["MARIADB_PORT"]),
                               user=self.db["MARIADB_USER"], password=self.db["MARIADB_PASSWORD"],
                               database=self.db["MARIADB_DATABASE"], autocommit=True)

    def control(self, route):
        try:
            with open(self.control_path, encoding="utf-8") as control:
                return json.load(control).get(route, {})
        except (OSError, ValueError):
            return {}

    def record(self, entry):
        with self.lock, open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry, sort_keys=True) + "\n")

    def token_account(self, authorization):
        """The account whose stored token hash matches the bearer token, or None."""
        if not authorization or not authorization.startswith("Bearer "):
            return None
        token = authorization[len("Bearer "):]
        digest = base64.b64encode(hashlib.sha256(token.encode("utf-8")).digest()).decode("ascii")
        with self.connect() as db, db.cursor() as cursor:
            cursor.execute("SELECT user_id FROM TQ_api_tokens WHERE token_hash = %s", (digest,))
            row = cursor.fetchone()
            return None if row is None else int(row[0])

    def exam_owned_by(self, exam_id, account):
        with self.connect() as db, db.cursor() as cursor:
            cursor.execute("SELECT CID FROM TQ_Exams WHERE ID = %s", (exam_id,))
            row = cursor.fetchone()
        # The service knows accounts by the low 32 bits of their id.
        return row is not None and (int(row[0]) & 0xFFFFFFFF) == (account & 0xFFFFFFFF)

    def participations_owned_by(self, seids, account):
        if not seids:
            return True
        with self.connect() as db, db.cursor() as cursor:
            marks = ",".join(["%s"] * len(seids))
            cursor.execute("SELECT ID, CID FROM TQ_Examiners WHERE ID IN (%s)" % marks, seids)
            rows = cursor.fetchall()
        return len(rows) == len(set(seids)) and all(
            (int(cid) & 0xFFFFFFFF) == (account & 0xFFFFFFFF) for _, cid in rows)


def value_string(text):
    """A string of the tagged value stream: short ASCII (tag 6), long ASCII
    (tag 12), else UTF-8 (tag 20), the empty text as UTF-16 (tag 18)."""
    data = text.encode("utf-8")
    if not data:
        return bytes([18]) + struct.pack("<I", 0)
    if all(byte < 128 for byte in data):
        if len(data) <= 255:
            return bytes([6, len(data)]) + data
        return bytes([12]) + struct.pack("<I", len(data)) + data
    return bytes([20]) + struct.pack("<I", len(data)) + data


def binary_package(properties_guid, properties, answers):
    """The compressed binary form: a list of (GUID as 16 raw bytes in the
    Windows order, answer) pairs, the properties entry first."""
    out = bytes([1]) + properties_guid.bytes_le + value_string(properties)
    for guid, answer in answers:
        out += guid.bytes_le + value_string(answer)
    return zlib.compress(out + bytes([0]), 1)


def json_package(properties_guid, properties, answers):
    document = {"properties": {"guid": str(properties_guid), "answer": properties},
                "answers": [{"guid": str(guid), "answer": answer} for guid, answer in answers]}
    return zlib.compress(json.dumps(document).encode("utf-8"), 1)


def exam_questions(exam):
    """(GUID, right answer) of every question of a stored exam.json, in order."""
    found = []

    def walk(value):
        if isinstance(value, dict):
            if "trueAnswer" in value and "guid" in value:
                found.append((uuid.UUID(value["guid"].strip("{}")), value["trueAnswer"]))
            for item in value.values():
                walk(item)
        elif isinstance(value, list):
            for item in value:
                walk(item)

    walk(exam)
    return found


def check_integers(value, path="exam.json"):
    if isinstance(value, dict):
        for key, item in value.items():
            if key in INTEGER_KEYS and (not isinstance(item, int) or isinstance(item, bool)):
                raise Rejected(422, "%s.%s must be an integer" % (path, key))
            check_integers(item, path + "." + key)
    elif isinstance(value, list):
        for index, item in enumerate(value):
            check_integers(item, "%s[%d]" % (path, index))


def sources(value):
    if isinstance(value, dict):
        for key, item in value.items():
            if key == "src" and item is not None:
                yield item
            else:
                yield from sources(item)
    elif isinstance(value, list):
        for item in value:
            yield from sources(item)


def check_package(data):
    try:
        archive = zipfile.ZipFile(io.BytesIO(data))
    except zipfile.BadZipFile:
        raise Rejected(422, "the package is not a zip archive")
    names = archive.namelist()
    if not names or names[0] != "exam.json":
        raise Rejected(422, "exam.json must be the first entry")
    raw = archive.read("exam.json")
    try:
        exam = json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as error:
        raise Rejected(422, "exam.json is not valid UTF-8 JSON: %s" % error)
    if not isinstance(exam, dict):
        raise Rejected(422, "exam.json must hold an object")
    check_integers(exam)
    for src in sources(exam):
        if src not in names:
            raise Rejected(422, "src %s names no entry" % src)
    if "main_id" not in exam:
        raise Rejected(422, "exam.json has no main_id")
    return exam, raw


class Handler(BaseHTTPRequestHandler):
    service = None
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def route(self):
        path = self.path.split("?")[0]
        if self.command == "GET" and path == "/health":
            return "health", None
        if self.command == "POST" and path == "/api/exams/upload":
            return "upload", None
        match = re.fullmatch(r"/api/exams/(-?\d+)", path)
        if match and self.command in ("PUT", "DELETE"):
            return ("update" if self.command == "PUT" else "delete"), int(match.group(1))
        if self.command == "DELETE" and path == "/api/exam-results":
            return "results", None
        if self.command == "POST" and path == "/control/participations":
            return "participations", None
        return None, None

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def answer(self, status, payload):
        standin_server.send(self, status, json.dumps(payload).encode("utf-8"), "application/json")

    def handle_any(self):
        route, exam_id = self.route()
        body = self.body()
        entry = {"method": self.command, "path": self.path, "route": route,
                 "content_type": self.headers.get("Content-Type"), "time": time.time()}
        control = self.service.control(route) if route else {}
        if control.get("delay"):
            time.sleep(float(control["delay"]))
        if control.get("drop"):
            entry["dropped"] = True
            self.service.record(entry)
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if "body_bytes" in control or control.get("endless") or control.get("drip"):
            entry["status"] = 200
            entry["streamed"] = True
            self.service.record(entry)
            self.stream(control)
            return
        if control.get("status"):
            # Told to answer a status: the request is refused and changes nothing.
            status = int(control["status"])
            payload = {"error": control.get("message", "told to fail")}
        else:
            try:
                status, payload = self.dispatch(route, exam_id, body, entry)
            except Rejected as rejected:
                status, payload = rejected.status, {"error": str(rejected)}
        entry["status"] = status
        self.service.record(entry)
        self.answer(status, payload)

    def stream(self, control):
        """A reply as told: a body of a given size, or one without end."""
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        chunk = b" " * 65536
        try:
            if "body_bytes" in control:
                size = int(control["body_bytes"])
                self.send_header("Content-Length", str(size))
                self.end_headers()
                while size > 0:
                    self.wfile.write(chunk[:min(size, len(chunk))])
                    size -= len(chunk)
                return
            # No length: the body ends when the connection does.
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            drip = float(control.get("drip") or 0)
            while True:
                if drip:
                    self.wfile.write(b" ")
                    time.sleep(drip)
                else:
                    self.wfile.write(chunk)
        except OSError:
            # The client hung up, as it should.
            self.close_connection = True

    def dispatch(self, route, exam_id, body, entry):
        if route is None:
            raise Rejected(404, "no such route")
        if route == "health":
            return 200, {"status": "ok"}
        if route == "participations":
            entry["body"] = body.decode("utf-8", "replace")
            return self.add_participations(body)
        account = self.service.token_account(self.headers.get("Authorization"))
        entry["account"] = account
        if account is None:
            raise Rejected(401, "unknown token")
        if route == "upload":
            return self.upload(account, body, entry)
        if route == "results":
            entry["body"] = body.decode("utf-8", "replace")
            if self.headers.get("Content-Type") != "application/json":
                raise Rejected(415, "expected application/json")
            try:
                seids = json.loads(body)["seids"]
            except (ValueError, KeyError, TypeError):
                raise Rejected(400, "expected {\"seids\": [...]}")
            if not self.service.participations_owned_by(seids, account):
                raise Rejected(403, "participations of another account")
            for seid in seids:
                result = os.path.join(self.service.store, "%d.result.json" % int(seid))
                if os.path.exists(result):
                    os.remove(result)
            return 200, {"deleted": len(seids)}
        entry["body"] = body.decode("utf-8", "replace")
        if not self.service.exam_owned_by(exam_id, account):
            raise Rejected(403, "exam of another account")
        stored = os.path.join(self.service.store, "%d.zip" % exam_id)
        if route == "delete":
            if not os.path.exists(stored):
                raise Rejected(404, "exam not found")
            os.remove(stored)
            return 200, {"deleted": exam_id}
        try:
            settings = json.loads(body)
        except ValueError:
            raise Rejected(400, "body is not JSON")
        with open(os.path.join(self.service.store, "%d.settings.json" % exam_id), "wb") as out:
            out.write(body)
        return 200, {"updated": exam_id, "settings": settings}

    def upload(self, account, body, entry):
        content_type = self.headers.get("Content-Type") or ""
        if not content_type.startswith("multipart/form-data"):
            raise Rejected(400, "expected multipart/form-data")
        message = BytesParser(policy=HTTP).parsebytes(
            b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
        parts = [part for part in message.iter_parts()
                 if part.get_param("name", header="content-disposition") == "examFile"]
        if not parts:
            raise Rejected(400, "no examFile part")
        part = parts[0]
        entry["file_name"] = part.get_filename()
        entry["file_type"] = part.get_content_type()
        if entry["file_name"] != "_package.zip" or entry["file_type"] != "application/zip":
            raise Rejected(400, "examFile must be _package.zip of type application/zip")
        data = part.get_payload(decode=True)
        exam, raw = check_package(data)
        entry["main_id"] = exam["main_id"]
        if not self.service.exam_owned_by(exam["main_id"], account):
            raise Rejected(403, "main_id is not an exam of this account")
        with open(os.path.join(self.service.store, "%d.zip" % exam["main_id"]), "wb") as out:
            out.write(data)
        with open(os.path.join(self.service.store, "%d.exam.json" % exam["main_id"]), "wb") as out:
            out.write(raw)
        return 201, {"message": "Exam uploaded", "exam_id": exam["main_id"]}

    def add_participations(self, body):
        try:
            request = json.loads(body)
            exam_id = int(request["exam_id"]) if "exam_id" in request else None
            exam_name = None if exam_id is not None else str(request["exam"])
            state = str(request.get("state", "f"))[:1]
            participants = list(request["participants"])
        except (ValueError, KeyError, TypeError):
            raise Rejected(400, "expected {\"exam_id\": N or \"exam\": name, "
                                "\"participants\": [...]}")
        form = request.get("form", "json" if state == "F" else "binary")
        if form not in ("binary", "json"):
            raise Rejected(400, "form is binary or json")
        made = []
        with self.service.connect() as db, db.cursor() as cursor:
            if exam_id is None:
                cursor.execute("SELECT CID, ID FROM TQ_Exams WHERE Exam = %s ORDER BY ID DESC",
                               (exam_name,))
            else:
                cursor.execute("SELECT CID, ID FROM TQ_Exams WHERE ID = %s", (exam_id,))
            row = cursor.fetchone()
            if row is None:
                raise Rejected(404, "exam not found")
            account, exam_id = int(row[0]), int(row[1])
            package_path = os.path.join(self.service.store, "%d.exam.json" % exam_id)
            questions = []
            if os.path.exists(package_path):
                with open(package_path, encoding="utf-8") as package:
                    questions = exam_questions(json.load(package))
            for participant in participants:
                answers = participant.get("answers", "blank")
                if answers == "key":
                    pairs = questions
                elif answers == "blank":
                    pairs = []
                else:
                    pairs = [(uuid.UUID(guid.strip("{}")), text) for guid, text in answers.items()]
                properties = participant.get("properties", "")
                write = binary_package if form == "binary" else json_package
                # A finished participation always carries its package; the
                # others only when answers were given.
                finished = state in ("f", "F")
                package = (write(uuid.uuid4(), properties, pairs)
                           if finished or answers != "blank" else None)
                code = "P" + uuid.uuid4().hex[:7].upper()
                cursor.execute("INSERT INTO TQ_Students(GID, Initials, `Identity`) VALUES (0, %s, %s)",
                               (participant.get("initials", ""), code))
                sid = cursor.lastrowid
                cursor.execute(
                    "INSERT INTO TQ_Examiners(CID, EID, SID, StartDateTime, FinishDateTime, Answers,"
                    " State) VALUES (%s, %s, %s, NOW() - INTERVAL 1 HOUR, NOW(), %s, %s)",
                    (account, exam_id, sid, package, state))
                seid = cursor.lastrowid
                with open(os.path.join(self.service.store, "%d.result.json" % seid), "w",
                          encoding="utf-8") as result:
                    json.dump({"exam_id": exam_id, "sid": sid,
                               "answers": {str(g): a for g, a in pairs}}, result)
                made.append({"id": seid, "sid": sid, "identity": code})
        return 201, {"participations": made}

    do_GET = do_POST = do_PUT = do_DELETE = handle_any


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--database-env", required=True, help="mariadb.env of the server")
    parser.add_argument("--store", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--control", required=True)
    parser.add_argument("--ready", required=True, help="file that receives the port")
    args = parser.parse_args()
    Handler.service = Service(args)
    standin_server.serve(Handler, args.ready)

if __name__ == "__main__":
    sys.exit(main())
