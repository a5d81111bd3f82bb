# Read by package.sh, repositories.sh and any other script that signs with
# the OpenPGP key SIGNING_KEY names, found the usual way (GNUPGHOME,
# gpg-agent): `openpgp` signs as they all do, e.g.
#   openpgp --armor --detach-sign --output FILE.asc FILE
# The key is judged as it is now, never at a faked time: one expired or
# revoked, or with no signing subkey valid now, is refused. Its signing
# subkey valid now signs, named to gpg, at the later of the commit's time
# and that subkey's creation, so that a signature never predates its key
# and one key and one commit give the same bytes. --no-options keeps the
# signer's gpg.conf out, and every signature carries SHA-256.

# openpgp_signing_key: sets openpgp_subkey, the fingerprint of the newest
# signing subkey (or primary key) valid now whose secret gpg holds, and
# openpgp_time, the time its signatures carry; or sets openpgp_refusal to
# why the key cannot sign, and returns 1.
openpgp_signing_key() {
	[ -z "${openpgp_subkey:-}" ] || return 0
	# shellcheck disable=SC2016 # awk's fields
	openpgp_judged=$(gpg --no-options --batch --with-colons --list-secret-keys "$SIGNING_KEY" 2>/dev/null | awk -F: '
		$1 == "sec" { if (keys++) exit; validity = $2; capabilities = $12 }
		# A key or subkey that is neither expired, revoked, invalid nor
		# disabled, signs, and whose secret is not a stub (#).
		$1 == "sec" || $1 == "ssb" { candidate = ($2 !~ /^[erid]$/ && $12 ~ /s/ && $15 != "#") ? $6 : ""; next }
		$1 == "fpr" && candidate != "" && candidate + 0 >= created + 0 { subkey = $10; created = candidate }
		$1 == "fpr" { candidate = "" }
		END { print (keys ? validity : "none"), (capabilities ~ /S/ ? "S" : "-"), subkey, created }')
	read -r openpgp_validity openpgp_can_sign openpgp_subkey openpgp_created <<-JUDGED
	$openpgp_judged
	JUDGED
	openpgp_refusal=
	case $openpgp_validity/$openpgp_can_sign in
	none/*) openpgp_refusal="gpg finds no secret key $SIGNING_KEY (SIGNING_KEY) in ${GNUPGHOME:-~/.gnupg}" ;;
	e/*) openpgp_refusal="the key $SIGNING_KEY (SIGNING_KEY) has expired: it cannot sign now" ;;
	r/*) openpgp_refusal="the key $SIGNING_KEY (SIGNING_KEY) is revoked: it cannot sign" ;;
	*/-) openpgp_refusal="the key $SIGNING_KEY (SIGNING_KEY) has no signing subkey valid now" ;;
	*) [ -n "$openpgp_subkey" ] ||
		openpgp_refusal="gpg holds the secret of no signing subkey of $SIGNING_KEY (SIGNING_KEY) valid now" ;;
	esac
	if [ -n "$openpgp_refusal" ]; then
		openpgp_subkey=
		return 1
	fi
	openpgp_time=$SOURCE_DATE_EPOCH
	[ "$openpgp_created" -le "$openpgp_time" ] || openpgp_time=$openpgp_created
}

# gpg's options for every signature, openpgp_signing_key's choice made.
openpgp_options() {
	echo "--no-options --batch --yes --quiet --faked-system-time $openpgp_time! --digest-algo SHA256"
}

# openpgp GPG_ARGUMENTS...: gpg signing with the key's signing subkey; its
# warnings that the time is not the clock's, and that a newer subkey than
# the one signing is "in the future", are dropped, any other message kept.
openpgp() {
	openpgp_signing_key || {
		echo "$(basename "$0"): $openpgp_refusal" >&2
		exit 1
	}
	openpgp_log=$(mktemp)
	# shellcheck disable=SC2046 # the options are words
	if gpg $(openpgp_options) --local-user "$openpgp_subkey!" "$@" 2>"$openpgp_log"; then
		openpgp_status=0
	else
		openpgp_status=$?
	fi
	grep -v -e 'running with faked system time' -e 'was created .* in the future' "$openpgp_log" >&2 || true
	rm -f "$openpgp_log"
	return "$openpgp_status"
}
