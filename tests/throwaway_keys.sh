#!/bin/sh
# Makes keys for one run of the suite in DIR, which must be new and is the
# caller's to remove (`throwaway_keys.sh --remove DIR` ends gpg-agents and
# their socket folders first): an OpenPGP key, in DIR/home/.gnupg, the
# folder gpg takes by default where HOME is DIR/home, and a certificate authority with a code-signing
# certificate, whose key is in a PKCS#12 file and in a software token
# (SoftHSM), and a timestamp authority's certificate for
# timestamp_server.py. No secret is passed on a command line: the password
# and the token's PIN are files, read by name.
# Three files in DIR give the variables `make package` reads, to be read
# with `.`: openpgp.env (GNUPGHOME, SIGNING_KEY), pkcs12.env and pkcs11.env
# (the same certificate and key, from either place); DIR/ca.pem is the
# authority to verify against, DIR/key.asc the OpenPGP key's public part,
# DIR/tsa.cnf the timestamp authority's configuration for `openssl ts`.
# usage: throwaway_keys.sh DIR [NAME]
#        throwaway_keys.sh --remove DIR
set -eu
if [ "$1" = --remove ]; then
	if [ -d "$2/home/.gnupg" ]; then
		gpgconf --homedir "$2/home/.gnupg" --kill all
		gpgconf --homedir "$2/home/.gnupg" --remove-socketdir
	fi
	rm -rf "$2"
	exit 0
fi
dir=$1
name=${2:-horvit test release}
mkdir "$dir"
dir=$(cd "$dir" && pwd)
umask 077

# The key is made now, after the commit it signs, as a release manager's
# new key is: its signatures carry its own creation time, which is later.
export GNUPGHOME="$dir/home/.gnupg"
mkdir -p "$GNUPGHOME"
gpg --no-options --batch --quiet --passphrase '' --quick-generate-key "$name <release@horvit.invalid>" rsa3072 sign never 2>/dev/null
fingerprint=$(gpg --no-options --batch --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }')
gpg --no-options --batch --armor --export --export-options export-minimal "$fingerprint" >"$dir/key.asc"
# Each value quoted, as a folder's name may hold a blank.
printf "export GNUPGHOME='%s' SIGNING_KEY='%s'\n" "$GNUPGHOME" "$fingerprint" >"$dir/openpgp.env"

# The authority and the certificates, valid from 2020: the Authenticode
# signatures carry the commit's time.
openssl rand -hex 16 >"$dir/password"
cat >"$dir/openssl.cnf" <<-EOF
	[ca]
	basicConstraints = critical, CA:true
	keyUsage = critical, keyCertSign, cRLSign
	subjectKeyIdentifier = hash
	[code_signing]
	basicConstraints = critical, CA:false
	keyUsage = critical, digitalSignature
	extendedKeyUsage = codeSigning
	subjectKeyIdentifier = hash
	authorityKeyIdentifier = keyid
	[timestamping]
	basicConstraints = critical, CA:false
	keyUsage = critical, digitalSignature
	extendedKeyUsage = critical, timeStamping
	subjectKeyIdentifier = hash
	authorityKeyIdentifier = keyid
EOF
faketime '2020-01-01 00:00:00' sh -c '
	openssl req -x509 -newkey rsa:3072 -nodes -keyout "$1/ca-key.pem" -out "$1/ca.pem" -days 36500 \
		-subj "/CN=$2 authority" -config "$1/openssl.cnf" -extensions ca 2>/dev/null &&
	openssl req -new -newkey rsa:3072 -nodes -keyout "$1/signing-key.pem" -out "$1/signing.csr" \
		-subj "/CN=$2/O=The horvit authors" -config "$1/openssl.cnf" 2>/dev/null &&
	openssl x509 -req -in "$1/signing.csr" -CA "$1/ca.pem" -CAkey "$1/ca-key.pem" -set_serial 1 -days 36500 \
		-extfile "$1/openssl.cnf" -extensions code_signing -out "$1/signing.pem" 2>/dev/null &&
	openssl req -new -newkey rsa:3072 -nodes -keyout "$1/tsa-key.pem" -out "$1/tsa.csr" \
		-subj "/CN=$2 timestamps" -config "$1/openssl.cnf" 2>/dev/null &&
	openssl x509 -req -in "$1/tsa.csr" -CA "$1/ca.pem" -CAkey "$1/ca-key.pem" -set_serial 2 -days 36500 \
		-extfile "$1/openssl.cnf" -extensions timestamping -out "$1/tsa.pem" 2>/dev/null' sh "$dir" "$name"
openssl pkcs12 -export -inkey "$dir/signing-key.pem" -in "$dir/signing.pem" -certfile "$dir/ca.pem" \
	-out "$dir/signing.p12" -passout "file:$dir/password"
printf "export AUTHENTICODE_PKCS12='%s' AUTHENTICODE_PASSWORD_FILE='%s'\n" "$dir/signing.p12" "$dir/password" \
	>"$dir/pkcs12.env"

# The same key in a token of SoftHSM's, which keeps its tokens where its
# configuration says; p11tool reads the PINs from the environment.
module=/usr/lib/softhsm/libsofthsm2.so
export SOFTHSM2_CONF="$dir/softhsm2.conf"
mkdir "$dir/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\n' "$dir/tokens" >"$SOFTHSM2_CONF"
GNUTLS_SO_PIN=$(openssl rand -hex 8)
GNUTLS_PIN=$(cat "$dir/password")
export GNUTLS_SO_PIN GNUTLS_PIN
# A new store has one token, not yet initialized.
p11tool --provider "$module" --initialize --label horvit "pkcs11:model=SoftHSM%20v2" >/dev/null 2>&1
p11tool --provider "$module" --initialize-pin "pkcs11:token=horvit" >/dev/null 2>&1
p11tool --provider "$module" --login --write --label code-signing --id 01 \
	--load-privkey "$dir/signing-key.pem" "pkcs11:token=horvit" >/dev/null 2>&1
rm "$dir/signing-key.pem" "$dir/ca-key.pem" "$dir/signing.csr" "$dir/tsa.csr"
# The token holds the key alone: the certificate and its chain are a file.
cat "$dir/signing.pem" "$dir/ca.pem" >"$dir/chain.pem"
printf "export SOFTHSM2_CONF='%s' AUTHENTICODE_PKCS11_MODULE='%s' AUTHENTICODE_PKCS11_KEY='%s' AUTHENTICODE_CERT='%s' AUTHENTICODE_PASSWORD_FILE='%s'\n" \
	"$SOFTHSM2_CONF" "$module" "pkcs11:token=horvit;object=code-signing;type=private" "$dir/chain.pem" \
	"$dir/password" >"$dir/pkcs11.env"

# The timestamp authority, as `openssl ts -reply` reads it: its tokens name
# its certificate by SHA-256 and carry the chain up to the authority.
echo 01 >"$dir/tsa-serial"
cat >"$dir/tsa.cnf" <<-EOF
	[tsa]
	default_tsa = timestamps
	[timestamps]
	serial = $dir/tsa-serial
	signer_cert = $dir/tsa.pem
	signer_key = $dir/tsa-key.pem
	certs = $dir/ca.pem
	signer_digest = sha256
	default_policy = 1.2.3.4.1
	digests = sha1, sha256, sha384, sha512
	accuracy = secs:1
	ordering = no
	tsa_name = no
	ess_cert_id_chain = no
	ess_cert_id_alg = sha256
EOF
