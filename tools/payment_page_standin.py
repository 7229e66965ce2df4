#!/usr/bin/python3
"""Stand-in of the maker's payment page, for tests and the local demo.

Serves one page on 127.0.0.1 only:
  GET  /pulpal.php?ExternalId=F<order id>&price=<hundredths of a manat>
       shows the order and a button that pays it;
  POST /pulpal.php   (form fields ExternalId and price)
       pays the order the way the real payment service would once the money
       arrived: the account's balance grows by the units the price buys, and
       the balance history gets an 'i' row.

Like the real service it knows orders only from TQ_orders: an order it
cannot find, or whose price differs from the stored one, is refused, and an
order is credited once. The units a price buys follow the server's
parameters 11 (multiplier) and 12 (divider): round(11 x manat / 12), a half
going to the even neighbour. Every request is appended to --log (JSON lines).

The payment page lives on the maker's site beside the other site scripts; for
the demo, --site-rest names a stand-in that serves them (the registration
e-mail script), and GET requests for any other path are passed on to it.
"""
import argparse
import json
import re
import threading
from fractions import Fraction
from html import escape
from http.server import BaseHTTPRequestHandler
from urllib.error import HTTPError, URLError
from urllib.parse import parse_qs, urlsplit
from urllib.request import urlopen

import pymysql

import standin_server

PAGE_PATH = "/pulpal.php"
EXTERNAL_ID = re.compile(r"F([0-9]{1,18})")
PRICE = re.compile(r"[0-9]{1,10}")


class Refused(Exception):
    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


class PaymentService:
    def __init__(self, args):
        self.db = standin_server.read_env(args.database_env)
        self.log_path = args.log
        self.site_rest = args.site_rest
        self.lock = threading.Lock()
        self.paid = set()

    def connect(self):
        return pymysql.connect(host=self.db["MARIADB_HOST"], port=int(self.db["MARIADB_PORT"]),
                               user=self.db["MARIADB_USER"], password=self.db["MARIADB_PASSWORD"],
                               database=self.db["MARIADB_DATABASE"], autocommit=False)

    def record(self, entry):
        with self.lock, open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry, sort_keys=True) + "\n")

    @staticmethod
    def parse(fields):
        value = lambda name: fields.get(name, [""])[0]
        external = EXTERNAL_ID.fullmatch(value("ExternalId"))
        if not external or not PRICE.fullmatch(value("price")):
            raise Refused(400, "malformed order")
        return int(external.group(1)), int(value("price"))

    def order(self, db, order_id, price):
        """The account of a stored order with this price."""
        with db.cursor() as cursor:
            cursor.execute("SELECT user_id, price FROM TQ_orders WHERE id = %s", (order_id,))
            row = cursor.fetchone()
        if row is None:
            raise Refused(404, "no such order")
        if int(row[1]) != price:
            raise Refused(422, "the price is not the order's")
        return int(row[0])

    def show(self, order_id, price):
        with self.connect() as db:
            return self.order(db, order_id, price)

    def pay(self, order_id, price):
        """Credits the order's account; the units credited."""
        with self.lock:
            if order_id in self.paid:
                raise Refused(409, "the order is paid already")
            with self.connect() as db:
                account = self.order(db, order_id, price)
                with db.cursor() as cursor:
                    cursor.execute("SELECT id, intparam FROM params WHERE id IN (11, 12)")
                    params = {int(key): int(value) for key, value in cursor.fetchall()}
                    divider = params.get(12, 0)
                    if divider == 0:
                        raise Refused(503, "the payment terms are not set")
                    units = round(Fraction(params.get(11, 0) * price, 100 * divider))
                    cursor.execute("UPDATE TQ_Clients SET Balance = Balance + %s WHERE ID = %s",
                                   (units, account))
                    cursor.execute(
                        "INSERT INTO TQ_balance_history"
                        "(CID, EID, ServerDateTime, UserDateTime, `Change`, Kind) "
                        "VALUES (%s, 0, NOW(), NOW(), %s, 'i')", (account, units))
                db.commit()
            self.paid.add(order_id)
            return units


class Handler(BaseHTTPRequestHandler):
    service = None
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body):
        standin_server.send(self, status, (
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Payment</title>"
            "</head><body>%s</body></html>" % body).encode("utf-8"))

    def handle_route(self, route, fields, action):
        entry = {"route": route, "ExternalId": fields.get("ExternalId", [""])[0],
                 "price": fields.get("price", [""])[0]}
        try:
            order_id, price = self.service.parse(fields)
            body = action(order_id, price, entry)
            entry["status"] = 200
            self.service.record(entry)
            self.answer(200, body)
        except pymysql.MySQLError:
            refused = Refused(503, "the order store is not reachable")
        except Refused as error:
            refused = error
        else:
            return
        entry["status"] = refused.status
        entry["refused"] = str(refused)
        self.service.record(entry)
        self.answer(refused.status, "<p>%s</p>" % escape(str(refused)))

    def pass_on(self):
        """Answers with what the stand-in of the rest of the site answers."""
        try:
            with urlopen(self.service.site_rest.rstrip("/") + self.path, timeout=30) as reply:
                status, data = reply.status, reply.read()
        except HTTPError as error:
            status, data = error.code, error.read()
        except URLError:
            status, data = 502, b"The rest of the site is not reachable"
        standin_server.send(self, status, data)

    def do_GET(self):
        target = urlsplit(self.path)
        if target.path != PAGE_PATH:
            if self.service.site_rest:
                self.pass_on()
            else:
                self.answer(404, "<p>Not found</p>")
            return

        def page(order_id, price, entry):
            self.service.show(order_id, price)
            return ("<p>Order F%d: %d.%02d AZN</p><form method=\"post\" action=\"%s\">"
                    "<input type=\"hidden\" name=\"ExternalId\" value=\"F%d\">"
                    "<input type=\"hidden\" name=\"price\" value=\"%d\">"
                    "<button type=\"submit\">Pay</button></form>"
                    % (order_id, price // 100, price % 100, PAGE_PATH, order_id, price))

        self.handle_route("page", parse_qs(target.query, keep_blank_values=True), page)

    def do_POST(self):
        if urlsplit(self.path).path != PAGE_PATH:
            self.answer(404, "<p>Not found</p>")
            return
        length = int(self.headers.get("Content-Length") or 0)
        form = self.rfile.read(min(length, 4096)).decode("utf-8", "replace")

        def pay(order_id, price, entry):
            entry["units"] = self.service.pay(order_id, price)
            return "<p>Paid: %d units added to the balance.</p>" % entry["units"]

        self.handle_route("pay", parse_qs(form, keep_blank_values=True), pay)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--database-env", required=True, help="mariadb.env of the server")
    parser.add_argument("--log", required=True, help="file that receives one line per request")
    parser.add_argument("--ready", required=True, help="file that receives the port")
    parser.add_argument("--site-rest", default="",
                        help="address of a stand-in serving the site's other scripts")
    args = parser.parse_args()
    Handler.service = PaymentService(args)
    standin_server.serve(Handler, args.ready)


if __name__ == "__main__":
    main()
