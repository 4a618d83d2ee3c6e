#!/usr/bin/python3
"""A real FTP server for the tests: one user with one home folder, on a loopback port the
system picks. It prints the port on standard output once it listens and logs every command
and transfer to standard error. With --read-limit the data connections read at most that
many bytes a second, so a test can catch an upload midway."""

import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--home", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--read-limit", type=int, default=0)
    args = parser.parse_args()

    logging.basicConfig(stream=sys.stderr, level=logging.DEBUG,
                        format="%(asctime)s %(message)s")
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.home, perm="elradfmwMT")
    handler = FTPHandler
    handler.authorizer = authorizer
    # A refused login answers at once: the tests wait for it.
    handler.auth_failed_timeout = 0
    handler.passive_ports = None
    if args.read_limit > 0:
        dtp = ThrottledDTPHandler
        dtp.read_limit = args.read_limit
        # Small reads keep the rate even over a file of a few chunks.
        dtp.ac_in_buffer_size = 4096
        handler.dtp_handler = dtp
    server = FTPServer((args.address, 0), handler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
