#!/usr/bin/env bash
# Builds the Debian package from a build directory into a scratch directory
# and checks it: exactly the expected files under /usr, stripped programs,
# a manual page made from --help, the control fields a user's apt needs.
# Usage: check_deb.sh BUILD_DIR SCRATCH_DIR PROGRAM...
# (the programs that were built: oriselle, oriselle-cli, oriselle-lab)
set -euo pipefail
build="$1"
scratch="$2"
shift 2
programs=()
for program in "$@"; do
  [[ -n $program ]] && programs+=("$program")  # CMake passes "" for a program not built
done

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/oriselle_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one oriselle_*.deb in $scratch"
deb="${debs[0]}"

# What each program brings; the copyright file comes with the package.
expected=(usr/share/doc/oriselle/copyright)
for program in "${programs[@]}"; do
  expected+=("usr/bin/$program")
  if [[ $program == oriselle-cli ]]; then
    expected+=(usr/share/man/man1/oriselle-cli.1.gz)
    continue
  fi
  expected+=("usr/share/applications/$program.desktop")
  for size in 32 48 128; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$program.png")
  done
  expected+=("usr/share/icons/hicolor/scalable/apps/$program.svg")
  if [[ $program == oriselle ]]; then
    expected+=(usr/share/metainfo/io.github.oriselle.Oriselle.metainfo.xml)
  fi
done

# The files of the package (directories left out), without the leading "./".
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [[ "$actual" != "$wanted" ]]; then
  diff <(echo "$wanted") <(echo "$actual") >&2 || true
  fail "the package's files differ from the expected ones (< expected, > in the package)"
fi

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for program in "${programs[@]}"; do
  description=$(file -b "$root/usr/bin/$program")
  [[ $description == ELF*executable* || $description == ELF*shared\ object* ]] \
    || fail "usr/bin/$program is not a program: $description"
  [[ $description == *", stripped"* ]] || fail "usr/bin/$program is not stripped: $description"
  [[ -x "$root/usr/bin/$program" ]] || fail "usr/bin/$program is not executable"
done

if [[ " ${programs[*]} " == *" oriselle-cli "* ]]; then
  manual=$(zcat "$root/usr/share/man/man1/oriselle-cli.1.gz")
  for topic in '.TH ORISELLE-CLI "1"' 'oriselle-cli \- the I-V characteristic' '\-\-batch' '\-\-json' 'Exit status'; do
    [[ $manual == *"$topic"* ]] || fail "the manual page lacks '$topic'"
  done
fi

head -1 "$root/usr/share/doc/oriselle/copyright" \
  | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "the copyright file is not in the machine-readable format"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == oriselle ]] || fail "Package: $(field Package)"
[[ $(field Section) == science ]] || fail "Section: $(field Section)"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture: $(field Architecture)"
[[ -n $(field Maintainer) && -n $(field Description) ]] || fail "no Maintainer or Description"
depends=$(field Depends)
for needed in fonts-ipafont-gothic libc6 libstdc++6 libqt6gui6; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done
if [[ " ${programs[*]} " == *" oriselle "* || " ${programs[*]} " == *" oriselle-lab "* ]]; then
  [[ $depends == *libqt6widgets6* ]] || fail "Depends lacks libqt6widgets6: $depends"
fi

echo "OK: $(basename "$deb"), ${#expected[@]} files; Depends: $depends"
