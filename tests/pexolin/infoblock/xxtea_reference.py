#!/usr/bin/env python3
"""XXTEA (Corrected Block TEA) as published, written apart from the library.

Usage: xxtea_reference.py KEY_HEX DATA_HEX [decrypt]
Words are little-endian; prints the result in hexadecimal.
"""
import struct
import sys

DELTA = 0x9E3779B9
MASK = 0xFFFFFFFF


def mx(s, y, z, p, e, k):
    return ((((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((s ^ y) + (k[(p & 3) ^ e] ^ z))) & MASK


def encrypt(v, k):
    n = len(v)
    s, z = 0, v[n - 1]
    for _ in range(6 + 52 // n):
        s = (s + DELTA) & MASK
        e = (s >> 2) & 3
        for p in range(n):
            y = v[(p + 1) % n]
            v[p] = (v[p] + mx(s, y, z, p, e, k)) & MASK
            z = v[p]
    return v


def decrypt(v, k):
    n = len(v)
    rounds = 6 + 52 // n
    s, y = (rounds * DELTA) & MASK, v[0]
    for _ in range(rounds):
        e = (s >> 2) & 3
        for p in range(n - 1, -1, -1):
            z = v[(p - 1) % n]
            v[p] = (v[p] - mx(s, y, z, p, e, k)) & MASK
            y = v[p]
        s = (s - DELTA) & MASK
    return v


def main():
    key = list(struct.unpack("<4I", bytes.fromhex(sys.argv[1])))
    data = bytes.fromhex(sys.argv[2])
    words = list(struct.unpack("<%dI" % (len(data) // 4), data))
    words = decrypt(words, key) if len(sys.argv) > 3 and sys.argv[3] == "decrypt" else encrypt(words, key)
    print(struct.pack("<%dI" % len(words), *words).hex())


if __name__ == "__main__":
    main()
