#!/usr/bin/env bash
# Builds the Debian packages from a build directory into a scratch directory
# and checks them: exactly the expected files under /usr, stripped programs,
# a manual page made from --help, the control fields a user's apt needs, a
# command-line tool that depends on nothing graphical.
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

# Two packages: oriselle-cli (the tool alone) and oriselle (the windows).
windows=()
has_cli=false
for program in "${programs[@]}"; do
  if [[ $program == oriselle-cli ]]; then has_cli=true; else windows+=("$program"); fi
done

# The files of a package (directories left out), without the leading "./",
# against the expected ones.
check_files() {
  local deb="$1"
  shift
  local actual wanted
  actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort)
  wanted=$(printf '%s\n' "$@" | sort)
  if [[ "$actual" != "$wanted" ]]; then
    diff <(echo "$wanted") <(echo "$actual") >&2 || true
    fail "$(basename "$deb")'s files differ from the expected ones (< expected, > in the package)"
  fi
}

# A program in an unpacked package: an executable, stripped.
check_program() {
  local root="$1" program="$2" description
  description=$(file -b "$root/usr/bin/$program")
  [[ $description == ELF*executable* || $description == ELF*shared\ object* ]] \
    || fail "usr/bin/$program is not a program: $description"
  [[ $description == *", stripped"* ]] || fail "usr/bin/$program is not stripped: $description"
  [[ -x "$root/usr/bin/$program" ]] || fail "usr/bin/$program is not executable"
}

check_control() {
  local deb="$1" name="$2"
  [[ $(dpkg-deb -f "$deb" Package) == "$name" ]] || fail "Package: $(dpkg-deb -f "$deb" Package)"
  [[ $(dpkg-deb -f "$deb" Section) == science ]] || fail "Section: $(dpkg-deb -f "$deb" Section)"
  [[ $(dpkg-deb -f "$deb" Architecture) == "$(dpkg --print-architecture)" ]] \
    || fail "Architecture: $(dpkg-deb -f "$deb" Architecture)"
  [[ -n $(dpkg-deb -f "$deb" Maintainer) && -n $(dpkg-deb -f "$deb" Description) ]] || fail "no Maintainer or Description"
  head -1 "$scratch/$name/usr/share/doc/$name/copyright" \
    | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "$name's copyright file is not in the machine-readable format"
}

summary=""
if $has_cli; then
  debs=("$scratch"/oriselle-cli_*.deb)
  [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one oriselle-cli_*.deb in $scratch"
  deb="${debs[0]}"
  check_files "$deb" usr/bin/oriselle-cli usr/share/man/man1/oriselle-cli.1.gz usr/share/doc/oriselle-cli/copyright
  dpkg-deb -x "$deb" "$scratch/oriselle-cli"
  check_control "$deb" oriselle-cli
  check_program "$scratch/oriselle-cli" oriselle-cli
  manual=$(zcat "$scratch/oriselle-cli/usr/share/man/man1/oriselle-cli.1.gz")
  for topic in '.TH ORISELLE-CLI "1"' 'oriselle-cli \- the I-V characteristic' '\-\-batch' '\-\-json' 'Exit status'; do
    [[ $manual == *"$topic"* ]] || fail "the manual page lacks '$topic'"
  done
  # The tool needs nothing beside itself: no Qt, no font.
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ $depends != *qt* && $depends != *font* ]] || fail "oriselle-cli depends on $depends"
  summary+="$(basename "$deb"), Depends: ${depends:-nothing}; "
fi

if ((${#windows[@]})); then
  debs=("$scratch"/oriselle_*.deb)
  [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one oriselle_*.deb in $scratch"
  deb="${debs[0]}"
  # What each window brings; the copyright file comes with the package.
  expected=(usr/share/doc/oriselle/copyright)
  for program in "${windows[@]}"; do
    expected+=("usr/bin/$program" "usr/share/applications/$program.desktop")
    for size in 32 48 128; do
      expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$program.png")
    done
    expected+=("usr/share/icons/hicolor/scalable/apps/$program.svg")
    if [[ $program == oriselle ]]; then
      expected+=(usr/share/metainfo/io.github.oriselle.Oriselle.metainfo.xml)
    fi
  done
  check_files "$deb" "${expected[@]}"
  dpkg-deb -x "$deb" "$scratch/oriselle"
  check_control "$deb" oriselle
  for program in "${windows[@]}"; do
    check_program "$scratch/oriselle" "$program"
  done
  depends=$(dpkg-deb -f "$deb" Depends)
  needed=(fonts-ipafont-gothic libc6 libstdc++6 libqt6gui6 libqt6widgets6)
  $has_cli && needed+=(oriselle-cli)
  for need in "${needed[@]}"; do
    [[ ", $depends," == *", $need"[\ ,]* ]] || fail "Depends lacks $need: $depends"
  done
  summary+="$(basename "$deb"), Depends: $depends"
fi

# The Python module, when it was built: the extension alone, for Debian's
# python3.
debs=("$scratch"/python3-oriselle_*.deb)
if [[ -f ${debs[0]} ]]; then
  deb="${debs[0]}"
  module=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -E '^\./usr/lib/python3/dist-packages/oriselle\.cpython-[^/]*\.so$' \
    | sed 's|^\./||')
  [[ -n $module ]] || fail "python3-oriselle holds no module under usr/lib/python3/dist-packages"
  check_files "$deb" "$module" usr/share/doc/python3-oriselle/copyright
  dpkg-deb -x "$deb" "$scratch/python3-oriselle"
  check_control "$deb" python3-oriselle
  [[ $(file -b "$scratch/python3-oriselle/$module") == *", stripped"* ]] || fail "$module is not stripped"
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ $depends == *python3-numpy* ]] || fail "python3-oriselle's Depends lacks python3-numpy: $depends"
  summary+="; $(basename "$deb"), Depends: $depends"
fi

echo "OK: $summary"
