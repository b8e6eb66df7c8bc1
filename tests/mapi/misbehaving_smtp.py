"""An SMTP server on loopback that fails in one chosen way, for the mail
client's tests:

    python3 misbehaving_smtp.py PORT BEHAVIOUR MAILDIR

Behaviours:
  refuse-recipient   answers 550 to RCPT TO:<refused@example.org>
  drop-in-data       closes the connection after 1000 bytes of the message
  silent             accepts connections and never says a word
  silent-after-data  takes the whole message and never answers it
  slow-reader        reads the message 4 KB every 20 ms, then accepts it
Every message accepted whole goes into MAILDIR/new, one file each.
"""

import os
import socket
import sys
import threading
import time

port, behaviour, maildir = int(sys.argv[1]), sys.argv[2], sys.argv[3]
os.makedirs(os.path.join(maildir, "new"), exist_ok=True)
received = 0


def serve(connection):
    global received
    if behaviour == "silent":
        time.sleep(3600)
        return
    chunk = 4096 if behaviour == "slow-reader" else 65536
    buffer = b""

    def receive():
        nonlocal buffer
        if behaviour == "slow-reader":
            time.sleep(0.02)
        data = connection.recv(chunk)
        if not data:
            raise ConnectionError("closed")
        buffer += data

    def line():
        nonlocal buffer
        while b"\r\n" not in buffer:
            receive()
        text, buffer = buffer.split(b"\r\n", 1)
        return text.decode("latin-1")

    def reply(text):
        connection.sendall(text.encode() + b"\r\n")

    reply("220 localhost ESMTP")
    while True:
        command = line()
        verb = command.split(" ", 1)[0].split(":", 1)[0].upper()
        if verb == "EHLO":
            reply("250-localhost")
            reply("250 8BITMIME")
        elif verb in ("HELO", "MAIL", "RSET", "NOOP"):
            reply("250 OK")
        elif verb == "RCPT":
            refused = behaviour == "refuse-recipient" and "<refused@example.org>" in command
            reply("550 No such user here" if refused else "250 OK")
        elif verb == "DATA":
            reply("354 End data with <CR><LF>.<CR><LF>")
            while b"\r\n.\r\n" not in buffer:
                if behaviour == "drop-in-data" and len(buffer) > 1000:
                    connection.close()
                    return
                receive()
            message, buffer = buffer.split(b"\r\n.\r\n", 1)
            if behaviour == "silent-after-data":
                time.sleep(3600)
                return
            received += 1
            with open(os.path.join(maildir, "new", "%d.eml" % received), "wb") as out:
                out.write(message + b"\r\n")
            reply("250 OK: queued")
        elif verb == "QUIT":
            reply("221 Bye")
            connection.close()
            return
        else:
            reply("502 Command not implemented")


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if behaviour == "slow-reader":
        # A small window, so that the client's writes wait for our reads.
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    listener.bind(("127.0.0.1", port))
    listener.listen(5)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=guarded, args=(connection,), daemon=True).start()


def guarded(connection):
    try:
        serve(connection)
    except (ConnectionError, OSError):
        pass


main()
