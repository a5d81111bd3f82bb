# Sourced by the stress scripts: starts LOAD busy loops (2 by default), one
# for each of the machine's two processors, that stop_busy_loops ends.
busy=""
i=0
while [ "$i" -lt "${LOAD:-2}" ]; do
	sh -c 'while :; do :; done' &
	busy="$busy $!"
	i=$((i + 1))
done
stop_busy_loops() {
	# shellcheck disable=SC2086 # a list of process ids
	[ -z "$busy" ] || kill $busy 2>/dev/null || true
}
