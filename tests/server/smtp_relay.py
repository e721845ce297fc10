#!/usr/bin/python3
"""A real SMTP relay for the mailer tests: aiosmtpd on 127.0.0.1, STARTTLS with a fresh
self-signed certificate, AUTH required after TLS. Each accepted mail is written to
DIR/mail-N.eml; the port goes to DIR/port once the relay listens.

    smtp_relay.py DIR USER PASSWORD
"""
import asyncio
import os
import socket
import ssl
import subprocess
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def main():
    warnings.simplefilter("ignore", DeprecationWarning)
    directory, user, password = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()
    cert, key = os.path.join(directory, "relay.crt"), os.path.join(directory, "relay.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)

    class Handler:
        count = 0

        async def handle_DATA(self, server, session, envelope):
            Handler.count += 1
            path = os.path.join(directory, "mail-%d.eml" % Handler.count)
            with open(path + ".part", "wb") as out:
                out.write(("MAIL FROM:%s\nRCPT TO:%s\n\n" % (envelope.mail_from, ",".join(envelope.rcpt_tos))).encode())
                out.write(envelope.original_content)
            os.rename(path + ".part", path)
            return "250 OK"

    def authenticate(server, session, envelope, mechanism, data):
        ok = isinstance(data, LoginPassword) and data.login == user and data.password == password
        return AuthResult(success=ok)

    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        lambda: SMTP(Handler(), hostname="relay.test", tls_context=context, require_starttls=True,
                     auth_required=True, authenticator=authenticate),
        sock=listener))
    with open(os.path.join(directory, "port.part"), "w") as out:
        out.write(str(listener.getsockname()[1]))
    os.rename(os.path.join(directory, "port.part"), os.path.join(directory, "port"))
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
