#!/usr/bin/env python3
"""A real FTP server on loopback for the publishing tests and benchmarks.

  ftp_server.py --port N --root DIR --user U --password P [--frozen-mdtm] [--refuse NAME]
                [--refuse-all] [--store-delay SECONDS] [--command-log FILE] [--no-mlsd]
                [--silent-stores] [--refuse-then-silent NAME] [--refuse-dele] [--refuse-listing]

--frozen-mdtm answers every MDTM with the same stamp (a server whose clock does not move);
--refuse NAME refuses every store of a file with that name; --refuse-all refuses every store;
--store-delay SECONDS holds every store that long first (a slow line, so that a client's
progress can be watched while the files travel);
--command-log FILE appends every command line the server reads, one a line as it was
split on CR LF (the password masked), so that a test sees exactly what a client sent;
--no-mlsd answers MLSD and MLST as unknown commands (a server that only lists by LIST);
--silent-stores never answers a store (a server that stopped answering mid-publish);
--refuse-then-silent NAME refuses the first store of a file with that name and never
answers a later one (a server that fails a file and then dies while it is sent again);
--refuse-dele refuses every DELE; --refuse-listing refuses every MLSD and LIST.
"""
import argparse
import logging
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--frozen-mdtm", action="store_true")
    parser.add_argument("--refuse", default="")
    parser.add_argument("--refuse-all", action="store_true")
    parser.add_argument("--store-delay", type=float, default=0.0)
    parser.add_argument("--command-log", default="")
    parser.add_argument("--no-mlsd", action="store_true")
    parser.add_argument("--silent-stores", action="store_true")
    parser.add_argument("--refuse-then-silent", default="")
    parser.add_argument("--refuse-dele", action="store_true")
    parser.add_argument("--refuse-listing", action="store_true")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    command_log = open(args.command_log, "a", encoding="utf-8", errors="backslashreplace") if args.command_log else None

    refused_once = set()

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            if command_log:
                command_log.write((cmd + " ******" if cmd == "PASS" else line) + "\n")
                command_log.flush()
            return super().pre_process_command(line, cmd, arg)

        def ftp_MDTM(self, path):
            if args.frozen_mdtm and self.fs.isfile(self.fs.realpath(path)):
                self.respond("213 20200101000000")
                return
            return super().ftp_MDTM(path)

        def ftp_STOR(self, file, mode="w"):
            if args.refuse_all or (args.refuse and file.rstrip("/").split("/")[-1] == args.refuse):
                self.respond("550 Refused by the test server.")
                return
            if args.silent_stores:
                return
            name = file.rstrip("/").split("/")[-1]
            if args.refuse_then_silent and name == args.refuse_then_silent:
                if name in refused_once:
                    return
                refused_once.add(name)
                self.respond("550 Refused by the test server.")
                return
            if args.store_delay:
                time.sleep(args.store_delay)
            return super().ftp_STOR(file, mode)

        def ftp_DELE(self, path):
            if args.refuse_dele:
                self.respond("550 Deletion refused by the test server.")
                return
            return super().ftp_DELE(path)

        def ftp_MLSD(self, path):
            if args.refuse_listing:
                self.respond("550 Listing refused by the test server.")
                return
            return super().ftp_MLSD(path)

        def ftp_LIST(self, path):
            if args.refuse_listing:
                self.respond("550 Listing refused by the test server.")
                return
            return super().ftp_LIST(path)

    if args.no_mlsd:
        Handler.proto_cmds = {name: info for name, info in FTPHandler.proto_cmds.items()
                              if name not in ("MLSD", "MLST")}

    Handler.authorizer = authorizer
    Handler.passive_ports = None
    logging.basicConfig(level=logging.WARNING)
    server = FTPServer(("127.0.0.1", args.port), Handler)
    server.max_cons = 64
    server.serve_forever()


if __name__ == "__main__":
    main()
