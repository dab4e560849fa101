#!/usr/bin/python3
"""An FTP upload server for the tests (pyftpdlib), on 127.0.0.1 at a free port, passive mode.

Usage: FTP_USER=... FTP_PASSWORD=... ftp_test_server.py HOME

The account may write into HOME (the tests create HOME/tracking). Prints "PORT <n>" when it
listens.
"""
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    logging.disable(logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(os.environ["FTP_USER"], os.environ["FTP_PASSWORD"], sys.argv[1],
                        perm="elrw")
    handler = FTPHandler
    handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT", server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
