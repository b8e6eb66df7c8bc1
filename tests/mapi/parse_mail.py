#!/usr/bin/python3
"""Reads one received mail with Python's own e-mail parser and prints what a
test checks, one item a line; attachments are written to OUTDIR/<n>.

usage: parse_mail.py MESSAGE OUTDIR
"""
import email
import email.header
import email.policy
import sys

def escaped(text):
    return str(text).replace("\r", "\\r").replace("\n", "\\n")


with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.default)

for name in ("From", "To", "Cc", "Bcc", "Subject", "Date", "Message-ID", "MIME-Version",
             "X-MailFrom", "X-RcptTo"):
    value = message.get(name)
    if value is not None:
        print(f"header\t{name}\t{escaped(value)}")
print(f"defects\t{len(message.defects)}")

index = 0
for part in message.walk():
    if part.is_multipart():
        continue
    if part.get_content_disposition() == "attachment":
        data = part.get_payload(decode=True)
        with open(f"{sys.argv[2]}/{index}", "wb") as out:
            out.write(data)
        print(f"attachment\t{index}\t{escaped(part.get_filename())}\t{part.get_content_type()}")
        index += 1
    elif part.get_content_type() == "text/plain":
        print(f"text\t{escaped(part.get_content().replace(chr(13) + chr(10), chr(10)))}")
