# Read by package.sh and repositories.sh: gpg as they sign with it, with
# the key SIGNING_KEY names, found the usual way (GNUPGHOME, gpg-agent).
# --no-options keeps the signer's gpg.conf out, and every signature carries
# the commit's time and SHA-256, so that one key and one commit give the
# same bytes.
openpgp_options() {
	echo "--no-options --batch --yes --quiet --faked-system-time $SOURCE_DATE_EPOCH! --digest-algo SHA256"
}

# openpgp GPG_ARGUMENTS...: gpg signing with the key; its warning that the
# time is not the clock's is dropped, any other message kept.
openpgp() {
	openpgp_log=$(mktemp)
	# shellcheck disable=SC2046 # the options are words
	if gpg $(openpgp_options) --local-user "$SIGNING_KEY" "$@" 2>"$openpgp_log"; then
		openpgp_status=0
	else
		openpgp_status=$?
	fi
	grep -v 'running with faked system time' "$openpgp_log" >&2 || true
	rm -f "$openpgp_log"
	return "$openpgp_status"
}
