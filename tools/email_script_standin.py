#!/usr/bin/python3
"""Stand-in of the registration e-mail script, for tests and the local demo.

Serves one route on 127.0.0.1 only:
  GET /tq_email_register.php?key=<access key>&email=<address>&keyword=<GUID>&lang=L<n>

Like the real script it mails only when the access key is right, the address
looks like one, the keyword is a GUID written as 32 hexadecimal digits and the
language is L0 to L3. Instead of mailing, it appends each request to --log
(JSON lines: email, keyword, lang, sent, and the confirmation code the mail
would carry), so that a test or the person trying the demo can read the code.
It answers "Email sent successfully" exactly when it would have mailed.

It can be told to refuse while running through --control, a JSON file read at
every request: {"refuse": true} answers as a script whose mail server is down.
"""
import argparse
import json
import os
import re
import threading
from http.server import BaseHTTPRequestHandler

import standin_server
from urllib.parse import parse_qs, urlsplit

SCRIPT_PATH = "/tq_email_register.php"
SENT = "Email sent successfully"
KEYWORD = re.compile(r"[0-9A-Fa-f]{32}")
LANGUAGES = {"L0", "L1", "L2", "L3"}


def guid_bytes_in_memory_order(keyword):
    """The 16 bytes of the GUID the way the program holds it: the first three
    fields (4, 2 and 2 bytes) are little-endian, the last 8 bytes as written."""
    written = bytes.fromhex(keyword)
    first = written[0:4][::-1]
    second = written[4:6][::-1]
    third = written[6:8][::-1]
    return first + second + third + written[8:16]


def confirmation_code(keyword):
    """Eight digits; digit n is the sum of the first 2n bytes, each weighted
    by its position counted from 1, modulo 10."""
    data = guid_bytes_in_memory_order(keyword)
    digits = []
    for n in range(1, 9):
        weighted = 0
        for position in range(1, 2 * n + 1):
            weighted += position * data[position - 1]
        digits.append(str(weighted % 10))
    return "".join(digits)


class Script:
    def __init__(self, args):
        self.key = args.key
        self.log_path = args.log
        self.control_path = args.control
        self.lock = threading.Lock()

    def refusing(self):
        try:
            with open(self.control_path, encoding="utf-8") as control:
                return bool(json.load(control).get("refuse"))
        except (OSError, ValueError):
            return False

    def record(self, entry):
        with self.lock, open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry, sort_keys=True) + "\n")


class Handler(BaseHTTPRequestHandler):
    script = None
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, text):
        standin_server.send(self, status, text.encode("utf-8"))

    def do_GET(self):
        target = urlsplit(self.path)
        if target.path != SCRIPT_PATH:
            self.answer(404, "Not found")
            return
        query = parse_qs(target.query, keep_blank_values=True)
        value = lambda name: query.get(name, [""])[0]
        entry = {"email": value("email"), "keyword": value("keyword"), "lang": value("lang"),
                 "sent": False}
        if value("key") != self.script.key:
            entry["refused"] = "access key"
            reply = "Access denied"
        elif "@" not in entry["email"] or not KEYWORD.fullmatch(entry["keyword"]) \
                or entry["lang"] not in LANGUAGES:
            entry["refused"] = "request"
            reply = "Invalid request"
        elif self.script.refusing():
            entry["refused"] = "told to"
            reply = "Email could not be sent"
        else:
            entry["sent"] = True
            entry["code"] = confirmation_code(entry["keyword"])
            reply = SENT
        self.script.record(entry)
        self.answer(200, reply)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--key", required=True, help="access key the program must send")
    parser.add_argument("--log", required=True, help="file that receives one line per request")
    parser.add_argument("--control", required=True, help="JSON file of behaviour changes")
    parser.add_argument("--ready", required=True, help="file that receives the port")
    args = parser.parse_args()
    Handler.script = Script(args)
    standin_server.serve(Handler, args.ready)

if __name__ == "__main__":
    main()
