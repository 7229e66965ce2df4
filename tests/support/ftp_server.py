#!/usr/bin/python3
"""FTP server for the tests: pyftpdlib on 127.0.0.1 with one account.

Every command is appended to a log (user, command, argument; passwords
masked) so that tests can check the sequence a client sent. A folder can be
told to misbehave by a marker file inside it:
  .refuse-stor      uploads (STOR) into the folder are refused
  .no-size          SIZE is answered as not implemented
  .no-rename-over   a rename onto an existing file is refused
  .refuse-retr      downloads (RETR) from the folder are refused with 451
  .cut-retr         a download sends only the first half of the file and
                    then reports success, as a transfer broken off would
  .refuse-rnfr      every rename from a file of the folder is refused
  .stall-retr       a download is announced and then nothing is sent
  .stall-stor       an upload is announced and then nothing is read
  .endless-retr     a download sends the file's bytes again and again,
                    without end
  .huge-size        SIZE claims 10**15 bytes for every file
  .drip-list        a name listing (NLST) sends the folder's names again
                    and again without end, one byte every tenth of a second
A stall or a drip never blocks the server: other clients are served
meanwhile.
"""
import argparse
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

HUGE_SIZE = 10**15
DRIP_SECONDS = 0.1


def marker(path, name):
    folder = path if os.path.isdir(path) else os.path.dirname(path)
    return os.path.exists(os.path.join(folder, name))


class EndlessProducer:
    """The bytes of a file, over and over, for as long as they are taken."""

    def __init__(self, data):
        data = data or b"x"
        self.chunk = data * max(1, 65536 // len(data))

    def more(self):
        return self.chunk


class DrippingDTPHandler(DTPHandler):
    """A data channel that, while its command channel drips, sends one byte
    and then waits before the next, as a very slow line would."""

    def __init__(self, sock, cmd_channel):
        super().__init__(sock, cmd_channel)
        self._resume = None

    def send(self, data):
        if not getattr(self.cmd_channel, "dripping", False):
            return super().send(data)
        sent = super().send(data[:1])
        self.del_channel()
        self._resume = self.ioloop.call_later(
            DRIP_SECONDS, lambda: self.add_channel(events=self.ioloop.WRITE),
            _errback=self.handle_error)
        return sent

    def close(self):
        if self._resume is not None and not self._resume.cancelled:
            self._resume.cancel()
        super().close()


class Handler(FTPHandler):
    command_log = None
    dtp_handler = DrippingDTPHandler

    def pre_process_command(self, line, cmd, arg):
        shown = "****" if cmd == "PASS" else (arg or "")
        with open(self.command_log, "a", encoding="utf-8") as log:
            log.write("%s %s %s\n" % (self.username or "-", cmd, shown))
        return super().pre_process_command(line, cmd, arg)

    def ftp_STOR(self, file, mode="w"):
        if marker(file, ".refuse-stor"):
            self.respond("553 Upload refused by the test server.")
            return
        if marker(file, ".stall-stor"):
            self.respond("150 Ready, but the test server will not read.")
            return
        return super().ftp_STOR(file, mode)

    def ftp_RETR(self, file):
        if marker(file, ".refuse-retr"):
            self.respond("451 Download refused by the test server.")
            return
        if marker(file, ".stall-retr"):
            self.respond("150 Ready, but the test server will not send.")
            return
        if marker(file, ".endless-retr") and os.path.isfile(file):
            with open(file, "rb") as source:
                data = source.read()
            self.push_dtp_data(EndlessProducer(data), isproducer=True, cmd="RETR")
            return file
        if marker(file, ".cut-retr") and os.path.isfile(file):
            with open(file, "rb") as source:
                data = source.read()
            self.push_dtp_data(data[: len(data) // 2], cmd="RETR")
            return file
        return super().ftp_RETR(file)

    def ftp_SIZE(self, path):
        if marker(path, ".no-size"):
            self.respond("502 Command not implemented.")
            return
        if marker(path, ".huge-size") and os.path.isfile(path):
            self.respond("213 %d" % HUGE_SIZE)
            return
        return super().ftp_SIZE(path)

    def ftp_NLST(self, path):
        self.dripping = marker(path, ".drip-list")
        if not self.dripping:
            return super().ftp_NLST(path)
        names = "".join(name + "\r\n" for name in sorted(os.listdir(path)))
        self.push_dtp_data(EndlessProducer(names.encode()), isproducer=True, cmd="NLST")
        return path

    def ftp_RNFR(self, path):
        if marker(path, ".refuse-rnfr"):
            self.respond("550 Renames refused by the test server.")
            return
        return super().ftp_RNFR(path)

    def ftp_RNTO(self, path):
        if os.path.exists(path) and marker(path, ".no-rename-over"):
            self.respond("550 Destination exists.")
            return
        return super().ftp_RNTO(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--ready", required=True, help="file that receives the port")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    Handler.authorizer = authorizer
    Handler.command_log = args.log
    Handler.banner = "Tessarin test FTP server"
    server = FTPServer(("127.0.0.1", 0), Handler)
    port = server.socket.getsockname()[1]
    with open(args.ready + ".tmp", "w") as ready:
        ready.write("%d\n" % port)
    os.replace(args.ready + ".tmp", args.ready)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
