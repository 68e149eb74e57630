#!/usr/bin/env bash
# Network lab for the measurement engine, with the REAL ping and traceroute.
#
#   client -- r1 -- r2 -- r3 -- t1
#                          \--- t2
#
# Every box is a network namespace joined to its neighbours by veth pairs.
# Nothing is connected to the host's network, and every address lies in
# 198.18.0.0/15 (set aside for benchmarks), so no probe can leave the lab.
#
#   lab.sh LAB_RUN          run the scenarios through the engine and check them
#   lab.sh --record DIR     save real ping/traceroute outputs into DIR
#
# Root only: without root it reports a skip (exit 77). It removes exactly the
# namespaces and /etc/netns folders it made (names carry this script's PID),
# on every way out.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: the network lab needs root to create network namespaces"
  exit 77
fi
for tool in ip iptables ping traceroute python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is missing (scripts/setup.sh installs it)" >&2
    exit 1
  fi
done

prefix="hwlab$$"
created=()
etc_netns_was_there=0
[[ -d /etc/netns ]] && etc_netns_was_there=1
work=$(mktemp -d "/tmp/$prefix.XXXXXX")
ns() { echo "$prefix-$1"; }
in_ns() {
  local box=$1
  shift
  ip netns exec "$(ns "$box")" "$@"
}

cleanup() {
  local box
  # LAB_KEEP=DIR keeps the reports and logs of the scenarios for a look.
  if [[ -n "${LAB_KEEP:-}" ]]; then mkdir -p "$LAB_KEEP" && cp "$work"/*.json "$work"/*.log "$LAB_KEEP"/ 2>/dev/null || true; fi
  for box in "${created[@]}"; do
    ip netns del "$(ns "$box")" 2>/dev/null || true
    rm -rf "/etc/netns/$(ns "$box")"
  done
  # The folder itself only if this run made it and nobody else uses it now.
  ((etc_netns_was_there)) || rmdir /etc/netns 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

boxes=(c r1 r2 r3 t1 t2)
for box in "${boxes[@]}"; do
  if ! ip netns add "$(ns "$box")" 2>"$work/err"; then
    echo "SKIP: cannot create network namespaces here: $(cat "$work/err")"
    exit 77
  fi
  created+=("$box")
  in_ns "$box" ip link set lo up
  # Time-exceeded and unreachable replies must not be throttled, or traces
  # would show '*' that has nothing to do with the scenario.
  in_ns "$box" sysctl -qw net.ipv4.icmp_ratelimit=0
done
for box in r1 r2 r3; do in_ns "$box" sysctl -qw net.ipv4.ip_forward=1; done

# link A A_ADDR B B_ADDR: a veth pair named after the far end on each side, /24.
link() {
  ip link add "to-$3" netns "$(ns "$1")" type veth peer name "to-$1" netns "$(ns "$3")"
  in_ns "$1" ip addr add "$2/24" dev "to-$3"
  in_ns "$3" ip addr add "$4/24" dev "to-$1"
  in_ns "$1" ip link set "to-$3" up
  in_ns "$3" ip link set "to-$1" up
}
link c 198.18.1.2 r1 198.18.1.1
link r1 198.18.2.1 r2 198.18.2.2
link r2 198.18.3.1 r3 198.18.3.2
link r3 198.18.4.1 t1 198.18.4.2
link r3 198.18.5.1 t2 198.18.5.2

# Only the lab range is routed; anything else is unreachable at the client.
in_ns c ip route add 198.18.0.0/15 via 198.18.1.1
in_ns r1 ip route add 198.18.0.0/15 via 198.18.2.2
in_ns r2 ip route add 198.18.1.0/24 via 198.18.2.1
in_ns r2 ip route add 198.18.4.0/24 via 198.18.3.2
in_ns r2 ip route add 198.18.5.0/24 via 198.18.3.2
in_ns r3 ip route add 198.18.0.0/15 via 198.18.3.1
in_ns t1 ip route add 198.18.0.0/15 via 198.18.4.1
in_ns t2 ip route add 198.18.0.0/15 via 198.18.5.1

# Names for the reverse lookups, answered locally; DNS goes to a closed port.
mkdir -p "/etc/netns/$(ns c)"
cat >"/etc/netns/$(ns c)/hosts" <<'EOF'
127.0.0.1 localhost
198.18.1.1 r1.lab
198.18.2.2 r2.lab
198.18.3.2 r3.lab
198.18.4.2 t1.lab
198.18.5.2 t2.lab
EOF
echo "nameserver 127.0.0.1" >"/etc/netns/$(ns c)/resolv.conf"

# The lab is only usable once the far end answers.
if ! in_ns c ping -n -c 1 -W 2 198.18.4.2 >/dev/null || ! in_ns c ping -n -c 1 -W 2 198.18.5.2 >/dev/null; then
  echo "FAIL: the lab network does not carry traffic" >&2
  exit 1
fi

clear_rules() {
  local box
  for box in r1 r2 r3 t1 t2; do in_ns "$box" iptables -F; done
}
# r2 answers at most one echo request per second itself; it forwards everything.
rule_ratelimit() {
  in_ns r2 iptables -A OUTPUT -p icmp --icmp-type echo-reply -m limit --limit 1/second --limit-burst 1 -j ACCEPT
  in_ns r2 iptables -A OUTPUT -p icmp --icmp-type echo-reply -j DROP
}
# Half the echo requests on the link r3 -> t1 are lost. Traces are not touched,
# so the path itself stays the same in every run.
rule_loss() {
  in_ns r3 iptables -A FORWARD -o to-t1 -p icmp --icmp-type echo-request -m statistic --mode random --probability 0.5 -j DROP
}

if [[ "${1:-}" == "--record" ]]; then
  out=${2:?usage: lab.sh --record DIR}
  mkdir -p "$out"
  rec() {  # rec FILE COMMAND... (the output is kept whatever the exit status)
    local file=$1
    shift
    in_ns c env LC_ALL=C "$@" >"$out/$file" 2>&1 || true
    echo "recorded $file"
  }
  rec ping_clean.txt ping -n -c 10 -i 0.25 -W 1 198.18.4.2
  rec ping_unreachable.txt ping -n -c 5 -i 0.25 -W 1 198.18.9.9
  rec traceroute_clean.txt traceroute -n -q 2 -w 1 -m 8 198.18.4.2
  rec traceroute_unreachable.txt traceroute -n -q 2 -w 1 -m 6 198.18.4.99
  rule_loss
  rec ping_partial_loss.txt ping -n -c 20 -i 0.25 -W 1 198.18.4.2
  clear_rules
  in_ns t1 iptables -A INPUT -p icmp --icmp-type echo-request -j DROP
  rec ping_no_reply.txt ping -n -c 5 -i 0.25 -W 1 198.18.4.2
  clear_rules
  # r2 sends no time-exceeded: its hop shows only stars.
  in_ns r2 iptables -A OUTPUT -p icmp --icmp-type time-exceeded -j DROP
  rec traceroute_star_hop.txt traceroute -n -q 2 -w 1 -m 8 198.18.4.2
  clear_rules
  # The interval an unprivileged user may not go below.
  rec ping_interval_refused.txt setpriv --reuid=65534 --regid=65534 --clear-groups ping -n -c 3 -i 0.001 -W 1 198.18.4.2
  exit 0
fi

lab_run=${1:?usage: lab.sh LAB_RUN | --record DIR}
targets="198.18.4.2:orlando,198.18.5.2:miami"
failed=0
scenario() {  # scenario NAME PACKETS HOP_PACKETS
  local name=$1
  echo "== lab scenario: $name"
  # The real programs only: the lab must not pick up the test fakes.
  if ! in_ns c env PATH=/usr/sbin:/usr/bin:/sbin:/bin "$lab_run" --packets "$2" --hop-packets "$3" \
      --max-ttl 8 --timeout-ms 1000 --control 198.18.1.1 --target "$targets" \
      >"$work/$name.json" 2>"$work/$name.log"; then
    echo "FAIL: $name: the driver failed" >&2
    cat "$work/$name.log" >&2
    failed=1
    return
  fi
  if ! python3 "$here/check_lab.py" "$name" "$work/$name.json"; then
    cat "$work/$name.json" >&2
    failed=1
  fi
}

scenario clean 10 5
rule_ratelimit
scenario ratelimit 10 5
clear_rules
rule_loss
scenario loss 20 20
clear_rules

exit $failed
