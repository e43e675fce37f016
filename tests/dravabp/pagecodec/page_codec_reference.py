"""An independent reading of the page codec's file format, written from its
description with hashlib and the cryptography package.

    page_codec_reference.py decrypt IN OUT PASSWORD SALT
    page_codec_reference.py encrypt IN OUT PASSWORD SALT

decrypt reads page 1's header first (which tells the page size), prints
"<header text> <page size>" and writes the plain file; encrypt takes the
page size from the plain file's header. SALT is eight hex digits.
"""
import hashlib
import struct
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

PADDING = bytes.fromhex("28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a")


def derive_key(password):
    digest = hashlib.sha256((password[:32] + PADDING)[:32]).digest()
    for _ in range(4001):
        digest = hashlib.sha256(digest).digest()
    return digest


def page_iv(page):
    z = page + 1
    words = b""
    for _ in range(4):
        z = 40692 * (z % 52774) - 3791 * (z // 52774)
        if z < 0:
            z += 2147483399
        words += struct.pack("<I", z)
    return hashlib.md5(words).digest()


def page_cipher(key, page, salt):
    page_key = hashlib.sha256(key + struct.pack("<I", page) + salt).digest()
    return Cipher(algorithms.AES(page_key), modes.CBC(page_iv(page)))


def page_size_of(header):
    size = struct.unpack(">H", header[16:18])[0]
    return 65536 if size == 1 else size


def main():
    mode, source, target, password, salt = sys.argv[1:6]
    key = derive_key(password.encode())
    salt = bytes.fromhex(salt)
    data = open(source, "rb").read()
    if mode == "decrypt":
        header = page_cipher(key, 1, salt).decryptor().update(data[:112])
        size = page_size_of(header)
        print(header[:16].decode("latin-1").rstrip("\0"), size)
    else:
        size = page_size_of(data[:100])
    out = bytearray()
    for index in range(len(data) // size):
        page = data[index * size:(index + 1) * size]
        cipher = page_cipher(key, index + 1, salt)
        work = cipher.decryptor() if mode == "decrypt" else cipher.encryptor()
        out += work.update(page) + work.finalize()
    open(target, "wb").write(bytes(out))


if __name__ == "__main__":
    main()
