#!/usr/bin/env bash
# Makes the image fuzz target's kept corpus: small images of every kind the
# reader reads, made by mkfs.fat, sfdisk, mtools and qemu-img, each written in
# the target's sparse form by encode_image, plus a few -C arguments.
# Usage: tests/fuzz/make_image_corpus.sh ENCODE_IMAGE OUT_DIR
set -euo pipefail

encode=$1
out=$2
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
PATH=$PATH:/usr/sbin:/sbin

# A small bvq.exe: the reader cares for its clusters, not its contents.
for i in $(seq 1 150); do printf 'BVQ demo line %04d of the fuzz corpus.\n' "$i"; done > "$work/bvq.exe"

blank() { rm -f "$1"; truncate -s "$2" "$1"; }
put() {  # put IMAGE[@@OFFSET] FOLDER: bvq.exe into FOLDER (empty: the root)
    if [ -n "$2" ]; then
        mmd -i "$1" "::/$2"
        mcopy -i "$1" "$work/bvq.exe" "::/$2/BVQ.EXE"
    else
        mcopy -i "$1" "$work/bvq.exe" "::/BVQ.EXE"
    fi
}
# Every other one of small files deleted before bvq.exe is copied, with the
# rest of the room taken meanwhile: its clusters go into the holes.
put_fragmented() {
    mmd -i "$1" ::/GAMES
    local small=()
    local odd=()
    for i in $(seq 0 13); do
        head -c 1000 /dev/zero | tr '\0' "$i" > "$work/S$i"
        small+=("$work/S$i")
        [ $((i % 2)) -eq 1 ] && odd+=("::/GAMES/S$i")
    done
    mcopy -i "$1" "${small[@]}" ::/GAMES/
    local free
    free=$(mdir -i "$1" ::/ | sed -n 's/ bytes free//p' | tr -d ' ')
    blank "$work/fill" "$free"
    mcopy -i "$1" "$work/fill" ::/FILL
    mdel -i "$1" "${odd[@]}"
    mcopy -i "$1" "$work/bvq.exe" ::/GAMES/BVQ.EXE
    mdel -i "$1" ::/FILL
}
mkfs() { mkfs.fat --invariant -n BVQFUZZ "$@" >/dev/null 2>&1; }
enc() { "$encode" "$1" "$out/$2" "${3:-0}" "${4:-games}"; }

img=$work/disk.img

blank "$img" 160K; mkfs -F 12 "$img"; put "$img" GAMES; enc "$img" floppy_160k
blank "$img" 1440K; mkfs -F 12 "$img"; put "$img" ""; enc "$img" floppy_1440k_root 0 root
blank "$img" 1440K; mkfs -F 12 -s 1 "$img"; put_fragmented "$img"; enc "$img" floppy_1440k_fragmented
cp "$img" "$work/floppy.img"
qemu-img convert -f raw -O vpc "$work/floppy.img" "$work/floppy.vhd"; enc "$work/floppy.vhd" vhd_dynamic_floppy
qemu-img convert -f raw -O vpc -o subformat=fixed "$work/floppy.img" "$work/fixed.vhd"; enc "$work/fixed.vhd" vhd_fixed_floppy
blank "$img" 20M; mkfs -F 16 -S 4096 -s 1 "$img"; put "$img" GAMES; enc "$img" fat16_4096_byte_sectors
blank "$img" 16M; mkfs -F 16 -s 1 "$img"; put_fragmented "$img"; enc "$img" fat16_fragmented
blank "$img" 34M; mkfs -F 32 -s 1 -f 1 "$img"; put "$img" GAMES; enc "$img" fat32
cp "$img" "$work/fat32.img"
qemu-img convert -f raw -O vpc "$work/fat32.img" "$work/fat32.vhd"; enc "$work/fat32.vhd" vhd_dynamic_fat32

blank "$img" 8M
printf 'label: dos\nstart=2048, size=8192, type=6\nstart=10240, size=6144, type=5\nstart=12288, size=4096, type=1\n' |
    sfdisk -q "$img"
mkfs -F 16 -s 1 --offset=2048 "$img" 4096; put "$img@@$((2048 * 512))" GAMES
mkfs -F 12 -s 1 --offset=12288 "$img" 2048; put "$img@@$((12288 * 512))" GAMES
enc "$img" mbr_primary_fat16
enc "$img" mbr_logical_fat12 5

# An MBR counting 4096-byte sectors: sfdisk writes the numbers, the disk has the sectors.
blank "$img" 24M
printf 'label: dos\nstart=256, size=5000, type=6\n' | sfdisk -q "$img"
mkfs -F 16 -S 4096 -s 1 --offset=256 "$img" 20000; put "$img@@$((256 * 4096))" GAMES
enc "$img" mbr_4096_byte_sectors

qemu-img create -q -f qcow2 "$work/disk.qcow2" 16M; enc "$work/disk.qcow2" qcow2

# -C arguments for locate(): the header's flag, then the argument.
arg() { { printf '\0\x80\0\0\0\0'; printf '%s' "$1"; } > "$out/$2"; }
arg 'disk.img@2::/GAMES/BVQ' locate_partition
arg 'a::b::c\d/../e/./f' locate_separators
arg 'mail@home.img::games' locate_at_sign
