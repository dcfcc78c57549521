#!/usr/bin/env bash
# Runs one fixed job per registered bad-block scheme on the simulated programmer (the
# bundled example image, factory bad blocks on three sockets, partition options that
# every partition family reads) and prints one line per job: the scheme ID, the exit
# status and a checksum over everything the job leaves (the four device dumps, the
# read-back images, the event log and result.json). The build time some schemes post
# and the source lines of error reports are left out: they change with any edit.
#
#   scripts/dump-sums.sh [BUILD_DIR]            print the lines
#   scripts/dump-sums.sh --check [BUILD_DIR]    compare them with scripts/dump-sums.txt
#
# A refactoring of the schemes must leave every line unchanged.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=0
if [[ "${1:-}" == "--check" ]]; then check=1; shift; fi
build=${1:-$here/../build/default}
prog=${NANDPROG:-$build/tools/nandprog}  # NANDPROG=path runs another build
image=$build/example/example.img
work=$(mktemp -d /dev/shm/dumpsums.XXXXXX)
trap 'rm -rf "$work"' EXIT

ids=(0x00 0x01 0xB5 0x116 0x06 0x09 0x15 0x17 0x1A 0x27 0x2B 0x35 0x36 0x38 0x3C 0x42 0x48
     0x54 0x56 0x58 0x5D 0x5E 0x62 0x69 0x6B 0x72 0x73 0x10A 0x74 0x78 0x81 0x88 0x8A 0x8B
     0x8C 0x95 0x96 0x99 0xA0 0xAD 0xB0 0xB6 0xBA 0xBE 0xD1 0xD9 0xDB 0xDC 0xDD 0xE7 0xEA
     0xED 0xF2 0xF3 0xF7 0xFB 0xFC 0xFE 0x101 0x103 0x105 0x10E)

cat > "$work/options.txt" <<'OPT'
QMP Partition 1 Start=0
QMP Partition 1 End=4
QMP Partition 1 Length=3
QMP Partition 2 Start=5
QMP Partition 2 End=1023
QMP Partition 2 Length=7
QMP Partition 3 Start=0xFFFFFFFF
QMP Partition 3 End=0xFFFFFFFF
QMP Partition 3 Length=0
QMP Partition 4 Start=0xFFFFFFFF
QMP Partition 4 End=0xFFFFFFFF
QMP Partition 4 Length=0
QMP Partition 5 Start=0xFFFFFFFF
QMP Partition 5 End=0xFFFFFFFF
QMP Partition 5 Length=0
QMP Partition 6 Start=0xFFFFFFFF
QMP Partition 6 End=0xFFFFFFFF
QMP Partition 6 Length=0
QMP Partition 7 Start=0xFFFFFFFF
QMP Partition 7 End=0xFFFFFFFF
QMP Partition 7 Length=0
QMP Partition 8 Start=0xFFFFFFFF
QMP Partition 8 End=0xFFFFFFFF
QMP Partition 8 Length=0
QMP Partition 9 Start=0xFFFFFFFF
QMP Partition 9 End=0xFFFFFFFF
QMP Partition 9 Length=0
QMP Partition 10 Start=0xFFFFFFFF
QMP Partition 10 End=0xFFFFFFFF
QMP Partition 10 Length=0
QMP Partition 11 Start=0xFFFFFFFF
QMP Partition 11 End=0xFFFFFFFF
QMP Partition 11 Length=0
QMP Partition 12 Start=0xFFFFFFFF
QMP Partition 12 End=0xFFFFFFFF
QMP Partition 12 Length=0
QMP Partition 13 Start=0xFFFFFFFF
QMP Partition 13 End=0xFFFFFFFF
QMP Partition 13 Length=0
QMP Partition 14 Start=0xFFFFFFFF
QMP Partition 14 End=0xFFFFFFFF
QMP Partition 14 Length=0
QMP Partition 15 Start=0xFFFFFFFF
QMP Partition 15 End=0xFFFFFFFF
QMP Partition 15 Length=0
QMP Partition 16 Start=0xFFFFFFFF
QMP Partition 16 End=0xFFFFFFFF
QMP Partition 16 Length=0
Required good block area: Start block=20
Required good block area: Number of blocks=2
Bad Block Marker Offset=0
SMP Partition Number=2
SMP Partition 1 Start=0
SMP Partition 1 End=4
SMP Partition 1 Size=5
SMP Partition 1 Length=3
SMP Partition 2 Start=5
SMP Partition 2 End=1023
SMP Partition 2 Size=1019
SMP Partition 2 Length=7
IMP Partition 1 Start=0
IMP Partition 1 End=4
IMP Partition 1 Length=3
IMP Partition 2 Start=5
IMP Partition 2 End=1023
IMP Partition 2 Length=7
ALG_MBBS: Partition 1 Start=0
ALG_MBBS: Partition 1 Length=3
ALG_MBBS: Partition 1 Size=5
ALG_MBBS: Partition 2 Start=5
ALG_MBBS: Partition 2 Length=7
ALG_MBBS: Partition 2 Size=1019
OPT

one() {
    local id=$1 out=$work/$1 rc=0
    "$prog" run --image "$image" --scheme "$id" --options "$work/options.txt" \
        --sim 2:badblocks=3,7 --sim 3:badblocks=600 --sim 4:badblocks=1 \
        --ops erase,blank,program,verify,read --out "$out" --quiet >/dev/null 2>&1 || rc=$?
    local sum
    if [[ -d $out ]]; then
        sed -i -E 's/built on [A-Z][a-z]{2} [ 0-9]{2} [0-9]{4} [0-9:]{8}/built on (date)/' "$out/eventlog.txt"
        sed -i -E 's/"line": *[0-9]+/"line": 0/g' "$out/result.json"
        sum=$(cd "$out" && cat $(ls | sort) | sha256sum | cut -c1-16)
    else
        sum=none
    fi
    rm -rf "$out"
    echo "$id rc=$rc $sum"
}
export -f one
export prog image work

lines=$(printf '%s\n' "${ids[@]}" | xargs -P 4 -I{} bash -c 'one {}' | sort)
if [[ $check == 1 ]]; then
    if diff <(sort "$here/dump-sums.txt") <(echo "$lines"); then echo "dumps unchanged"; else
        echo "dumps differ"; exit 1; fi
else
    echo "$lines"
fi
