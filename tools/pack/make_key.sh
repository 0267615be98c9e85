#!/usr/bin/env bash
# Generates an Ed25519 key pair for signing logic modules:
#   make_key.sh out.pem   writes the private key (PEM) and prints the public key as 64 hex digits,
#                         the text the module public key setting takes.
set -euo pipefail
out=${1:?usage: make_key.sh private_key.pem}
(umask 077 && openssl genpkey -algorithm ed25519 -out "$out")
openssl pkey -in "$out" -pubout -outform DER | tail -c 32 | od -An -tx1 | tr -d ' \n'
echo
